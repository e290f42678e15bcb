// The upload's steps: the walk of a project folder with skipped folders, scratch files and links
// out of it, the archive as unzip and zipinfo read it, the packing progress, the multipart body
// and its stream, and the temporary archive that never outlives the upload.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "cloud/cloud_pack.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/fake_cloud.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// Puts the project in a subfolder of the test's temporary folder, so that a test can place files
// and link targets next to it, outside the project but still inside what belongs to the test.
class CloudPack : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        project_ = dir_ / "project";
        fs::create_directories(project_);
    }
    void put(const std::string& name, const std::string& bytes = "x") {
        fs::create_directories((project_ / name).parent_path());
        std::ofstream(project_ / name, std::ios::binary) << bytes;
    }
    std::vector<std::string> walked_names() {
        auto files = cloud_walk(project_.string());
        EXPECT_TRUE(files) << files.error();
        std::vector<std::string> names;
        for (const auto& f : *files) names.push_back(f.name);
        // The walk returns files in directory order, which differs between file systems, so the
        // names are sorted before they are compared.
        std::ranges::sort(names);
        return names;
    }
    fs::path project_;
};

// The folder of the upload tests: skipped folders at every depth, scratch files, links out.
TEST_F(CloudPack, WalkPacksOnlyTheProjectsOwnFiles) {
    put("song.zbp", "project");
    put("renders/mix.wav");
    put("cache/peaks");
    put("backups/old.zbp");
    put("sub/renders/stem.wav");
    put("sub/notes.txt", "notes");
    // The skipped names are matched with their case, so this folder is packed although "renders"
    // is not.
    put("Renders/kept.wav");
    put("x.part");
    put("y.tmp");
    // Only the end of a name marks a scratch file; ".tmp" in the middle does not.
    put("sub/z.tmp.keep");
    put("a\\b");     // packed as a/b
    put("bad\xff");  // not UTF-8: packed under U+FFFD
    std::ofstream(dir_ / "secret") << "outside";
    fs::create_symlink(dir_ / "secret", project_ / "out");  // a file out of the folder
    fs::create_symlink("..", project_ / "up");              // the folder's parent
    // Resolves to "sub", which is inside the project and already walked by the time this link is
    // read. It is passed over without a second listing and, unlike the links that lead outside, is
    // not reported as left out.
    fs::create_symlink(".", project_ / "sub" / "self");     // loops back in
    // Opening it follows the link, so the archive gets the target's bytes in an ordinary entry
    // under the link's own name.
    fs::create_symlink("song.zbp", project_ / "inner");     // a file inside: packed
    fs::create_directories(dir_ / "elsewhere" / "deeper");
    std::ofstream(dir_ / "elsewhere" / "deeper" / "private.txt") << "the user's";
    fs::create_symlink(dir_ / "elsewhere", project_ / "shared");          // a folder out of it
    fs::create_symlink("../../elsewhere/deeper", project_ / "sub" / "rel");  // the same, relative
    EXPECT_EQ(walked_names(),
              (std::vector<std::string>{"Renders/kept.wav", "a/b", "bad\xef\xbf\xbd", "inner",
                                        "song.zbp", "sub/notes.txt", "sub/z.tmp.keep"}));
    std::vector<std::string> left_out;
    ASSERT_TRUE(cloud_walk(project_.string(), &left_out));
    std::ranges::sort(left_out);
    // Only links that lead outside are reported. Skipped folders and scratch files are dropped
    // without a word, and a link to a folder gives one name, not the files behind it.
    EXPECT_EQ(left_out, (std::vector<std::string>{"out", "shared", "sub/rel", "up"}));

    // The checks of the walk above need no tools and have run by now; only the reading of the
    // archive is skipped.
    if (!have_program("unzip") || !have_program("zipinfo")) GTEST_SKIP() << "no unzip";
    auto files = cloud_walk(project_.string());
    ASSERT_TRUE(files);
    auto archive = CloudArchive::create();
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_TRUE(cloud_pack(*files, archive->fd(), [](std::uint32_t) {}));
    // The file exists only as long as archive does, so the commands below have to run within this
    // scope.
    const std::string zip = archive->path();
    // The shell prints unzip's exit status, so "0" means that its test of the whole archive
    // passed.
    EXPECT_EQ(run_command_output("unzip -tq " + zip + " >/dev/null 2>&1; echo $?").first, "0\n");
    // Sorting by bytes in the C locale gives the same order as the expected list, with "Renders"
    // before the lower-case names.
    EXPECT_EQ(run_command_output("unzip -Z1 " + zip + " | LC_ALL=C sort").first,
              "Renders/kept.wav\na/b\nbad\xef\xbf\xbd\ninner\nsong.zbp\nsub/notes.txt\n"
              "sub/z.tmp.keep\n");
    EXPECT_EQ(run_command_output("unzip -p " + zip + " sub/notes.txt").first, "notes");
    const auto listing = run_command_output("zipinfo " + zip).first;
    // Counts the entries that show mode 0644 and the date 1 January 1980. All seven must match, so
    // neither the time nor the mode of the files on disk reaches the archive, and the link "inner"
    // is listed as a regular file.
    EXPECT_EQ(
        run_command_output("zipinfo " + zip + " | grep -c '^-rw-r--r-- .* 80-Jan-01 00:00 '").first,
        "7\n")
        << listing;
}

TEST_F(CloudPack, WalkFailures) {
    const auto missing = cloud_walk((dir_ / "none").string());
    ASSERT_FALSE(missing);
    // rfind with position 0 tests only the start of the message, which must name the folder and
    // then the system's reason.
    EXPECT_EQ(missing.error().rfind((dir_ / "none").string() + ": No such file or directory", 0),
              0u)
        << missing.error();
    // A link that points nowhere is packed, and fails when it is opened.
    fs::create_symlink("gone", project_ / "dangling");
    auto files = cloud_walk(project_.string());
    ASSERT_TRUE(files);
    // The link resolves to nothing, so it cannot be judged as leading outside, and stat fails on
    // it, so it is not taken for a folder. What remains is to list it as a file.
    ASSERT_EQ(files->size(), 1u);
    auto archive = CloudArchive::create();
    ASSERT_TRUE(archive);
    const auto packed = cloud_pack(*files, archive->fd(), [](std::uint32_t) {});
    ASSERT_FALSE(packed);
    EXPECT_EQ(packed.error().rfind((project_ / "dangling").string() + ": No such file", 0), 0u)
        << packed.error();
}

// The value after the file at position i is 30 × i / n rounded down. One file gives 0; four give
// 0, 7 (from 7.5), 15 and 22 (from 22.5). The final 30 is therefore not expected from packing.
TEST_F(CloudPack, ProgressWhilePacking) {
    for (const auto& [count, wanted] :
         std::vector<std::pair<int, std::vector<std::uint32_t>>>{{1, {0}}, {4, {0, 7, 15, 22}}}) {
        std::vector<CloudPackFile> files;
        for (int i = 0; i < count; ++i) {
            put(std::to_string(i));
            files.push_back({(project_ / std::to_string(i)).string(), std::to_string(i)});
        }
        auto archive = CloudArchive::create();
        ASSERT_TRUE(archive);
        std::vector<std::uint32_t> seen;
        ASSERT_TRUE(cloud_pack(files, archive->fd(), [&](std::uint32_t p) { seen.push_back(p); }));
        EXPECT_EQ(seen, wanted);
    }
}

TEST_F(CloudPack, ArchiveIsPrivateAndRemoved) {
    ::setenv("TMPDIR", dir_.c_str(), 1);
    std::string path;
    {
        // The inner block ends the archive's life before the last check. TMPDIR is needed only for
        // this call and is cleared before the first ASSERT, so a failure cannot leave it set for
        // later tests.
        auto archive = CloudArchive::create();
        ::unsetenv("TMPDIR");
        ASSERT_TRUE(archive) << archive.error();
        path = archive->path();
        EXPECT_EQ(fs::path(path).parent_path(), dir_);
        const std::string name = fs::path(path).filename().string();
        // The 32 are the hex digits of 16 random bytes.
        EXPECT_EQ(name.size(), std::string("kwb-cloud-.zip").size() + 32) << name;
        struct stat st {};
        // lstat does not follow links, so the check below is about the name itself and not about
        // something it points to.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask drops the file type bits and keeps the nine permission bits.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(CloudBody, FieldsInOrderThenTheArchive) {
    const std::string b = "ZidiDurodedXCloudB";
    // The title's value holds quotes and a line break on purpose: they are allowed in a value and
    // must arrive unchanged, while the same characters in a name are refused.
    const auto text =
        cloud_body_text({{"title", "Song \"1\"\r\nx"}, {"bpm", "120"}}, "song.zip", b);
    ASSERT_TRUE(text) << text.error();
    // "format" comes first although the caller did not pass it, then the fields in the order
    // given. The head ends with the empty line after which the archive's bytes begin.
    EXPECT_EQ(text->head,
              "--ZidiDurodedXCloudB\r\nContent-Disposition: form-data; name=\"format\"\r\n\r\n"
              "zip\r\n"
              "--ZidiDurodedXCloudB\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\n"
              "Song \"1\"\r\nx\r\n"
              "--ZidiDurodedXCloudB\r\nContent-Disposition: form-data; name=\"bpm\"\r\n\r\n"
              "120\r\n"
              "--ZidiDurodedXCloudB\r\nContent-Disposition: form-data; name=\"artifact\"; "
              "filename=\"song.zip\"\r\nContent-Type: application/zip\r\n\r\n");
    EXPECT_EQ(text->closing, "\r\n--ZidiDurodedXCloudB--\r\n");
}

TEST(CloudBody, NamesThatWouldBreakTheBodyFail) {
    const std::string b = cloud_boundary();
    EXPECT_EQ(b.rfind("ZidiDurodedXCloud", 0), 0u);
    // The fixed prefix has 17 letters, and 16 random bytes add 32 hex digits.
    EXPECT_EQ(b.size(), 17u + 32u);
    EXPECT_NE(b, cloud_boundary());
    const std::string name_error = "a form field name may not hold a line break or a double quote";
    const std::string file_error =
        "the project's file name may not hold a line break or a double quote";
    // Each case breaks one rule only, so the message shows which check refused it. The last one
    // puts the real boundary into a value, which is why all cases are built with the same b.
    const struct {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string file;
        std::string error;
    } cases[] = {
        {{{"ti\rtle", "x"}}, "a.zip", name_error},
        {{{"ti\ntle", "x"}}, "a.zip", name_error},
        {{{"t\"", "x"}}, "a.zip", name_error},
        {{{"title", "x"}}, "a\".zip", file_error},
        {{{"title", "x"}}, "a\r\n.zip", file_error},
        {{{"title", "--" + b}}, "a.zip", "a form field value may not hold the body's boundary"},
    };
    for (const auto& c : cases) {
        const auto text = cloud_body_text(c.fields, c.file, b);
        ASSERT_FALSE(text) << c.file;
        EXPECT_EQ(text.error(), c.error);
    }
}

TEST(CloudBody, ArchiveNameFromTheProjectFile) {
    // Covers a plain extension, two extensions of which only the last goes, a leading dot that
    // does not count as one, no extension at all, and two paths without a usable name.
    const std::pair<const char*, const char*> cases[] = {
        {"/p/song.zbp", "song.zip"}, {"/p/a.b.c", "a.b.zip"}, {"/p/.hidden", ".hidden.zip"},
        {"/p/plain", "plain.zip"},   {"/p/", "project.zip"},  {"/p/..", "project.zip"},
    };
    for (const auto& [path, wanted] : cases) EXPECT_EQ(cloud_archive_name(path), wanted) << path;
}

TEST_F(CloudPack, BodyStreamsHeadArchiveAndClosingExactly) {
    std::string bytes;
    // Seven is odd, so the bytes take all 256 values before they repeat. A piece read from a
    // slightly wrong offset would therefore differ from what is expected.
    for (int i = 0; i < 20000; ++i) bytes += char(i * 7);
    put("archive", bytes);
    const int fd = ::open((project_ / "archive").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sent;
    CloudBodyStream body = cloud_body_stream(
        {"HEAD", "CLOSE"}, fd, bytes.size(),
        [&](std::uint64_t at, std::uint64_t total) { sent.emplace_back(at, total); });
    // 4 + 20000 + 5 = 20009 bytes.
    EXPECT_EQ(body.length, 4 + bytes.size() + 5);
    std::string got;
    // The sizes are chosen to cross the seams. The first read gives "HEA", the second "D" and 4999
    // archive bytes, the third 7 more. The fourth asks for 16384 but gets the 14999 that are left:
    // 14994 of the archive and "CLOSE". The last two find the body at its end and return 0.
    for (std::size_t piece : {3u, 5000u, 7u, 16384u, 100u, 100u}) {
        std::string buf(piece, '\0');
        const auto n = body.read(buf);
        ASSERT_TRUE(n) << n.error();
        got.append(buf, 0, *n);
    }
    ::close(fd);
    EXPECT_EQ(got, "HEAD" + bytes + "CLOSE");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), std::make_pair(body.length, body.length));
    // The total is the same in each pair, so a sorted list means that the count of bytes sent does
    // not go back.
    EXPECT_TRUE(std::ranges::is_sorted(sent));
}

// The whole upload against the stand-in service on loopback: the archive as unzip reads it, the
// fields, the exact length, the progress and the temporary folder left empty.
class CloudUploadTest : public CloudPack {
  protected:
    // The temporary folder lies beside the project and not in it, so the walk cannot pick up the
    // archive being written, and a leftover archive is easy to see.
    void SetUp() override {
        CloudPack::SetUp();
        tmp_ = dir_ / "tmp";
        fs::create_directories(tmp_);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        CloudPack::TearDown();
    }
    bool tmp_is_empty() const { return fs::is_empty(tmp_); }
    fs::path tmp_;
};

TEST_F(CloudUploadTest, PostsTheArchiveAndTheFields) {
    if (!have_program("unzip")) GTEST_SKIP() << "no unzip";
    put("song.zbp", "project");
    put("renders/mix.wav");
    put("sub/notes.txt", "notes");
    testing::FakeCloud cloud(false);
    std::string artifact;
    auto progress = std::make_shared<std::atomic<std::uint32_t>>(0);
    std::uint32_t sending = 0;
    // The handler runs while cloud_upload still waits for its reply. That makes it the place to
    // see the progress after the last byte and before the final 100.
    cloud.route("POST", "/api/upload", [&](const httplib::Request& req, httplib::Response& res) {
        EXPECT_EQ(req.get_file_value("format").content, "zip");
        EXPECT_EQ(req.get_file_value("title").content, "Song");
        EXPECT_EQ(req.get_file_value("bpm").content, "120");
        const auto file = req.get_file_value("artifact");
        EXPECT_EQ(file.filename, "song.zip");
        EXPECT_EQ(file.content_type, "application/zip");
        artifact = file.content;
        sending = progress->load();  // the whole body is in: 30 + 69 × total / total
        res.set_content("{\"id\":7}", "application/json");
    });
    fs::create_directories(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere" / "private.txt") << "the user's";
    fs::create_symlink(dir_ / "elsewhere", project_ / "shared");
    std::string left_out;
    // The slashes after the base must not end up in the request's path, since the route is
    // registered for "/api/upload" alone.
    const auto r = cloud_upload(cloud.base() + "//", "tok", (project_ / "song.zbp").string(),
                                {{"title", "Song"}, {"bpm", "120"}}, progress, &left_out);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "{\"id\":7}");
    // One link gives the singular "link". The file inside the linked folder is not named, because
    // the walk does not enter it.
    EXPECT_EQ(left_out, "left out: shared (link leading outside the project folder)");
    EXPECT_EQ(sending, 99u);
    EXPECT_EQ(progress->load(), 100u);
    // cloud_upload owns the archive, so the file must be gone as soon as the call returns.
    EXPECT_TRUE(tmp_is_empty());

    const auto seen = cloud.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
    const std::string type = seen[0].header("Content-Type");
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=ZidiDurodedXCloud", 0), 0u) << type;
    // The boundary is random, so it is taken from the header that was sent. With it the same head
    // and closing can be built again, and their sizes plus the received archive must add up to the
    // announced length.
    const std::string boundary = type.substr(type.find('=') + 1);
    const auto text = cloud_body_text({{"title", "Song"}, {"bpm", "120"}}, "song.zip", boundary);
    ASSERT_TRUE(text);
    EXPECT_EQ(seen[0].header("Content-Length"),
              std::to_string(text->head.size() + artifact.size() + text->closing.size()));

    // Written outside the project and the temporary folder, from the bytes the service received,
    // so unzip checks what was really transferred.
    const std::string zip = (dir_ / "got.zip").string();
    std::ofstream(zip, std::ios::binary) << artifact;
    EXPECT_EQ(run_command_output("unzip -tq " + zip + " >/dev/null 2>&1; echo $?").first, "0\n");
    EXPECT_EQ(run_command_output("unzip -Z1 " + zip + " | LC_ALL=C sort").first,
              "song.zbp\nsub/notes.txt\n");
}

TEST_F(CloudUploadTest, FailuresLeaveNoArchive) {
    put("song.zbp", "project");
    testing::FakeCloud cloud(false);
    cloud.answer("POST", "/api/upload", 401, "{\"error\":\"bad token\"}");
    auto progress = std::make_shared<std::atomic<std::uint32_t>>(0);
    const std::string song = (project_ / "song.zbp").string();
    // The cases fail at three stages: before anything is built, while the form text is built, and
    // after the whole upload, when the service answers 401. Only the last one creates an archive
    // that has to be removed.
    const struct {
        std::string path;
        std::vector<std::pair<std::string, std::string>> fields;
        std::string error;
    } cases[] = {
        {"song.zbp", {}, "save the project first"},
        {song, {{"ti\rtle", "x"}}, "a form field name may not hold a line break or a double quote"},
        {song, {{"title", "x"}}, "401: bad token"},
    };
    for (const auto& c : cases) {
        const auto r = cloud_upload(cloud.base(), "tok", c.path, c.fields, progress);
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(tmp_is_empty());
    }
    EXPECT_EQ(cloud.seen().size(), 1u);  // only the last one was sent
    // The refused upload was packed and sent, so the progress has reached the sending range from
    // 30 to 99. The step to 100 needs a good reply.
    EXPECT_GE(progress->load(), 30u);
    EXPECT_LT(progress->load(), 100u);

    fs::remove(project_ / "song.zbp");
    // The folder is not empty on disk, but a scratch file is all it holds, so the walk returns no
    // files and the upload stops before it makes an archive.
    put("song.tmp");
    const auto empty =
        cloud_upload(cloud.base(), "tok", (project_ / "song.tmp").string(), {}, progress);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "the project folder is empty");
}

}  // namespace
}  // namespace zunt::daw
