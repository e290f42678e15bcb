/*
 * Checks both export formats, first as text and then by letting Python read the result. The
 * creases come from a small generator whose coordinates tell which control point landed where. The
 * Python tests write their input files into the test's temporary directory, run a short program
 * there and compare what it prints; without python3 they are skipped. The script runs against a
 * small replacement for Blender's module, so Blender itself is not needed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "zunt/body/curves.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::body {
namespace {

// A crease of `n` segments along a staircase in x, z = 0.25.
BodyCrease staircase(std::size_t n, bool closed) {
    BodyCrease c;
    // x is 3s + i, so segment 0 ends at 3, where segment 1 starts. The closed flag is merely set:
    // the last point does not return to the first. The unequal y and z make a swapped or unturned
    // axis show.
    for (std::size_t s = 0; s < n; ++s)
        for (int i = 0; i < 4; ++i)
            c.controls.insert(c.controls.end(), {static_cast<float>(s * 3 + i), 0.5f, 0.25f});
    // The three numbers are exact in binary, so they print without rounding digits.
    c.level = 0.75f;
    c.weight = 1.0f;
    c.length = 0.125f;
    c.closed = closed;
    return c;
}

bool have_python() {
    // Static, so the shell is started once per test run and later calls reuse the answer.
    static const bool found = std::system("python3 -c pass >/dev/null 2>&1") == 0;
    return found;
}

class CreaseExport : public TempDirTest {
  protected:
    // Returns what the program printed, errors included. It runs inside the test directory, so
    // files written there open by their bare names and a bpy.py beside the script is what import
    // finds.
    std::string run_python(const std::string& program) {
        const std::string script = path("check.py"), out = path("out.txt");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Python starts.
        std::ofstream(script) << program;
        const std::string cmd = "cd '" + dir_.string() + "' && python3 check.py > out.txt 2>&1";
        // A failed run is reported with Python's own output but does not stop the test here.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read_whole_file(out).value_or("");
        return read_whole_file(out).value_or("");
    }
};

TEST_F(CreaseExport, FailuresAndTheChoiceOfFormat) {
    const std::vector<BodyCrease> one = {staircase(1, false)};
    EXPECT_EQ(crease_export({}, path("a.json")).error(), "no creases to export; find creases first");
    // "a.pyc" and "a.json.txt" contain a known ending, just not at the end.
    for (const char* name : {"a.js", "a.pyc", "py", "", "a.json.txt"})
        EXPECT_EQ(crease_export(one, path(name)).error(), "crease export must be .json or .py")
            << name;
    // A folder in the way: the writer's message; the former file stays.
    const std::string folder = path("f.py");
    std::filesystem::create_directory(folder);
    // The message must begin with the path; the rest comes from the system and is not compared.
    EXPECT_EQ(crease_export(one, folder).error().find(folder + ": "), 0u);

    const std::string upper = path("C.PY");
    EXPECT_EQ(crease_export(one, upper).value(), "1 curves → " + upper);
    EXPECT_EQ(read_whole_file(upper).value().substr(0, 10), "import bpy");
    const std::string json = path("c.Json");
    EXPECT_EQ(crease_export(one, json).value(), "1 curves → " + json);
    EXPECT_EQ(read_whole_file(json).value().front(), '{');
}

TEST_F(CreaseExport, ScriptLinesHoldOnlyNumbersAndFixedText) {
    const std::string text = crease_script_text(std::vector<BodyCrease>{staircase(1, false)});
    // Guards the substr calls below, which throw when they start past the end of the text.
    ASSERT_EQ(text.size() > 579, true);
    EXPECT_EQ(text.substr(569, 10), "link(ob)\n\n");
    // Control points 0 to 3 have x = 0 to 3. The first anchor is point 0 with its left handle on
    // itself and point 1 on the right; the second is point 3 with point 2 on the left and itself
    // on the right.
    EXPECT_EQ(text.substr(579),
              "crease('crease_0', [((0.00000, -0.25000, 0.50000), (0.00000, -0.25000, 0.50000), "
              "(1.00000, -0.25000, 0.50000)), ((3.00000, -0.25000, 0.50000), (2.00000, -0.25000, "
              "0.50000), (3.00000, -0.25000, 0.50000)), ], False)\n");
    BodyCrease odd = staircase(1, false);
    odd.controls[0] = std::numeric_limits<float>::quiet_NaN();
    odd.controls[1] = std::numeric_limits<float>::infinity();
    // z is positive infinity but comes out second and negative, which shows the sign change of the
    // axis turn.
    odd.controls[2] = std::numeric_limits<float>::infinity();
    // The empty crease in front writes no line yet uses up index 0, so the odd one is named
    // crease_1.
    const std::string odd_text = crease_script_text(std::vector<BodyCrease>{BodyCrease{}, odd});
    EXPECT_EQ(odd_text.substr(579, 66),
              "crease('crease_1', [((float('nan'), -float('inf'), float('inf')), ");
}

TEST_F(CreaseExport, BlenderBuildsOneCurvePerCreaseFromTheScript) {
    if (!have_python()) GTEST_SKIP() << "no python3";
    // A stand-in for Blender's module that records the curves the script builds.
    std::ofstream(path("bpy.py")) << R"(
made = []
class _Point: pass
class _Points(list):
    def add(self, n): self.extend(_Point() for _ in range(n))
class _Spline:
    def __init__(self): self.bezier_points = _Points([_Point()])
class _Splines:
    def new(self, kind):
        assert kind == 'BEZIER'
        s = _Spline(); made.append(s); return s
class _Curve:
    def __init__(self, name): self.name = name; self.splines = _Splines()
class _Curves:
    def new(self, name, kind): return _Curve(name)
class _Objects:
    def new(self, name, cu): return (name, cu)
class data: curves = _Curves(); objects = _Objects()
class _Collection:
    linked = []
    class objects:
        @staticmethod
        def link(ob): _Collection.linked.append(ob[0])
class context: collection = _Collection
)";
    // One case for each way anchors are built: closed with a single segment, closed with a
    // repeated end to drop, and open.
    const std::vector<BodyCrease> creases = {staircase(1, true), staircase(3, true),
                                             staircase(2, false)};
    ASSERT_TRUE(crease_export(creases, path("c.py")));
    // The exported script's own import bpy yields the module already loaded here, so this program
    // sees the curves the script made.
    const std::string out = run_python(R"(import bpy
exec(open('c.py').read())
print(bpy.context.collection.linked)
for s in bpy.made:
    p = s.bezier_points[0]
    print(len(s.bezier_points), s.use_cyclic_u, p.co, p.handle_left, p.handle_right)
)");
    // In the second curve the left handle's 8 is control point 2 of segment 2: 3 * 2 + 2.
    EXPECT_EQ(out,
              "['crease_0', 'crease_1', 'crease_2']\n"
              // A closed curve of one segment keeps both anchors.
              "2 True (0.0, -0.25, 0.5) (0.0, -0.25, 0.5) (1.0, -0.25, 0.5)\n"
              // Of three: the repeated end is left out and lends its left handle to the start.
              "3 True (0.0, -0.25, 0.5) (8.0, -0.25, 0.5) (1.0, -0.25, 0.5)\n"
              "3 False (0.0, -0.25, 0.5) (0.0, -0.25, 0.5) (1.0, -0.25, 0.5)\n");
}

TEST_F(CreaseExport, JsonReadsBackWithSortedKeys) {
    BodyCrease c = staircase(2, true);
    // Infinity must arrive in Python as None, by way of JSON's null.
    c.length = std::numeric_limits<float>::infinity();
    const std::string text = crease_json_text(std::vector<BodyCrease>{c});
    EXPECT_EQ(text.substr(0, 16), "{\n  \"curves\": [\n");
    EXPECT_EQ(text.back(), '}');
    // The text checks above have already run by now, so without Python just the parsing part is
    // skipped.
    if (!have_python()) GTEST_SKIP() << "no python3";
    std::ofstream(path("c.json")) << text;
    const std::string out = run_python(R"(import json
d = json.load(open('c.json'))
print(list(d), d['format'], d['forward'], d['units'], d['up'])
c = d['curves'][0]
print(list(c), c['closed'], c['length'], c['level'], c['weight'])
print(len(c['segments']), c['segments'][1][3])
)");
    // Python dictionaries keep the order of the file, so the printed lists show the key order as
    // written. The last point is control point 3 of segment 1, x = 3 * 1 + 3 = 6.
    EXPECT_EQ(out,
              "['curves', 'format', 'forward', 'units', 'up'] zunt-body/creases z m y\n"
              "['closed', 'length', 'level', 'segments', 'weight'] True None 0.75 1.0\n"
              "2 [6.0, 0.5, 0.25]\n");
}

}  // namespace
}  // namespace zunt::body
