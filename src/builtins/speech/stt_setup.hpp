#pragma once
// What speech to text needs on this machine: the stt data folder that holds the recognition
// script (and, where the user has made one, a virtual environment with faster-whisper), the
// choice of Python, the script's installation, and the two questions asked of the recogniser
// without a job: whether it can be imported, and which models are installed.
//
// The data folder is under the home folder (HOME, else the password database's), so that no
// other user can place code that we then run. Only where no home folder is known at all is it a
// folder in the temporary directory, made with mode 0700 and used only while it is this user's
// own directory with that mode and no symbolic link.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zunt::stt {

// The text of the recognition script the program carries, byte for byte.
std::string_view stt_script_text();

struct DataDir {
    std::filesystem::path path;
    bool shared_temp = false;  // in the temporary directory: trusted only once checked
};

// The folder for a home folder (HOME, else the password database's; empty when neither is
// known) and the temporary directory's setting (TMPDIR; empty when unset).
DataDir stt_data_dir_for(std::string_view home, std::string_view tmpdir);
// The folder of this process; not created here.
DataDir stt_data_dir();

// Makes the folder (all missing parents) and tells whether it may be used. A folder in the
// temporary directory is made with mode 0700 and must be a directory, not a symbolic link,
// owned by this user, with exactly that mode.
bool stt_prepare_data_dir(const DataDir& dir);

// The Python to run: ZUNT_STT_PYTHON whenever it is set (empty too); else the data folder's
// venv interpreter ("Scripts/python.exe", then "bin/python") when it is a regular file (and the
// folder trusted); else "python3", looked up in PATH.
std::string stt_python();

// Writes the script as "zunt_stt.py" into the folder unless the file there already holds exactly
// its text; a new text goes to a temporary file in the folder, then is renamed into place. The
// file's path, or nothing when the folder or the file cannot be made.
std::optional<std::filesystem::path> stt_install_script(const DataDir& dir);
std::optional<std::filesystem::path> stt_install_script();

// Whether the chosen Python imports faster_whisper. A yes is remembered for that interpreter
// text; a no is asked again on every call, so an installation made meanwhile is noticed.
bool stt_available();

// The installed models as (name, size in MiB) pairs, from the script's "models" line; empty
// when the script cannot be installed or run, or prints no such line.
std::vector<std::pair<std::string, double>> stt_models();

// The pairs of the first "models" line of the script's output.
std::vector<std::pair<std::string, double>> read_models_output(std::string_view out);

}  // namespace zunt::stt
