#include "cloud/cloud.hpp"

namespace zunt::daw {

// A stand-in until the upload itself lands beside it: every upload fails.
CloudResult cloud_upload(std::string_view, std::string_view, std::string_view,
                         std::vector<std::pair<std::string, std::string>>, const CloudProgress&) {
    return std::unexpected("the upload is not built yet");
}

}  // namespace zunt::daw
