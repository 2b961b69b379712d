#include "platform/fib/backup_service.h"

#include <ibase.h>

#include "platform/fib/fib_error.h"
#include "platform/fib/param_block.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The text before "|" and the number after it; 0 when there is none.
void SplitSizedName(const std::string& line, std::string& name, uint32_t& size) {
  const size_t bar = line.find('|');
  name = line.substr(0, bar);
  size = bar == std::string::npos ? 0 : static_cast<uint32_t>(StrToInt64Def(line.substr(bar + 1), 0));
}

// The line a restore writes once every object is in; a server that ends
// the service before it (a backup cut short) leaves the target unfinished.
constexpr const char* kRestoreFinished = "finishing, closing, and going home";

void AppendFlags(std::string& request, bool verbose, uint32_t options) {
  if (verbose) request += static_cast<char>(isc_spb_verbose);
  request += static_cast<char>(isc_spb_options);
  AppendInt32(request, static_cast<int32_t>(options));
}

}  // namespace

// A backup or restore may run long without a line when it is not verbose.
TpFIBBackupRestoreService::TpFIBBackupRestoreService() { TimeoutSeconds = 3600; }

// Every file but the last carries its length; the last takes the rest.
void TpFIBBackupService::ServiceStart() {
  std::string request(1, static_cast<char>(isc_action_svc_backup));
  AppendServiceString(request, isc_spb_dbname, DatabaseName);
  for (int i = 0; i < BackupFile.Count(); ++i) {
    std::string name;
    uint32_t size = 0;
    SplitSizedName(BackupFile[i], name, size);
    AppendServiceString(request, isc_spb_bkp_file, name);
    if (i + 1 < BackupFile.Count()) {
      request += static_cast<char>(isc_spb_bkp_length);
      AppendInt32(request, static_cast<int32_t>(size));
    }
  }
  AppendFlags(request, Verbose, Options);
  RunAction(request);
}

void TpFIBRestoreService::ServiceStart() {
  std::string request(1, static_cast<char>(isc_action_svc_restore));
  for (const std::string& file : BackupFile) AppendServiceString(request, isc_spb_bkp_file, file);
  for (const std::string& line : DatabaseName) {
    std::string name;
    uint32_t pages = 0;
    SplitSizedName(line, name, pages);
    AppendServiceString(request, isc_spb_dbname, name);
    if (pages > 0) {
      request += static_cast<char>(isc_spb_res_length);
      AppendInt32(request, static_cast<int32_t>(pages));
    }
  }
  if (PageSize > 0) {
    request += static_cast<char>(isc_spb_res_page_size);
    AppendInt32(request, PageSize);
  }
  if (PageBuffers > 0) {
    request += static_cast<char>(isc_spb_res_buffers);
    AppendInt32(request, PageBuffers);
  }
  // The restore's own lines tell whether it finished; they reach
  // OnTextNotify only when Verbose asks for them.
  AppendFlags(request, true, Options);
  bool finished = false;
  RunAction(request, [this, &finished](TpFIBCustomService& sender, const std::string& line) {
    if (line.find(kRestoreFinished) != std::string::npos) finished = true;
    if (Verbose && OnTextNotify) OnTextNotify(sender, line);
  });
  if (!finished) RaiseFIBError(fibeBackupIncomplete, "Backup incomplete");
}

}  // namespace quaver
