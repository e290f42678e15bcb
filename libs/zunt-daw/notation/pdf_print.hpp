#pragma once
// Printing an HTML page to PDF through a Chromium-family browser found on the machine (Edge,
// Chrome, Chromium or Brave), started headless on the page's file URL with its print-to-PDF
// switch. Nothing is laid out here: the run is judged by the PDF the browser leaves behind. The
// browser gets a profile folder of its own (made private, removed after the run), its outputs go
// to the null device, and it is killed once the PDF stops growing and is complete, or after 90
// seconds. Runs on the calling thread, which holds no workstation lock meanwhile.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw {

// The wait's clock and sleep, in seconds; tests run the wait on a clock of their own.
struct PdfWaitClock {
    std::function<double()> now;
    std::function<void(double)> sleep;
};
PdfWaitClock pdf_steady_clock();

// `names` joined to each entry of PATH in order (an empty entry gives the bare names, which name
// files of the working folder); nothing when PATH is not set.
std::vector<std::string> search_path_candidates(std::span<const char* const> names);

// Every place a browser is looked for, in order: the Windows program folders (when their
// variables are set), the macOS bundles, then seven names in each PATH entry (an empty entry
// names the working folder).
std::vector<std::string> browser_candidates();
// The first candidate that is a regular file (links followed).
std::optional<std::string> find_browser();

// The file URL of an absolute path: percent-encoded but for letters, digits, "-._~", the
// sub-delimiters "!$&'()*+,;=", ":", "@" and "/"; bytes that are not UTF-8 become U+FFFD first.
std::string page_file_url(const std::string& absolute_path);

// Prints `input` into `output`; on success `output` is a non-empty file the browser wrote now.
Result<void> print_html_to_pdf(const std::string& input, const std::string& output);
Result<void> print_html_to_pdf(const std::string& input, const std::string& output,
                               const PdfWaitClock& clock);

}  // namespace zunt::daw
