// ExportDataset: the one entry through which blocks write an open dataset to
// a file. A format word chooses the exporter, an option string sets it up;
// the exporter is made, run once and freed for every call.
#pragma once

#include <functional>
#include <string>

namespace quaver {

class TDataSet;

// Format is one of "XML", "XLS", "TXT", "CSV", "DIF", "SYLK", "HTML", "DBF",
// compared with case; any other word raises "Unknown export format: " + the
// word before anything is written. Exporter, file and dataset failures
// reach the caller. The character set is the one the dataset's text (and
// the options') is in: UTF-8 text is sized and cut by its characters.
// eachRow, when set, is called as each row is written; what it raises ends
// the export.
void ExportDataset(TDataSet& dataset, const std::string& fileName, const std::string& format,
                   const std::string& options, const std::string& characterSet = "NONE",
                   const std::function<void()>& eachRow = {});

// The text without its trailing blanks; only code 32 counts as a blank.
std::string TrimTrailingBlanks(const std::string& text);

}  // namespace quaver
