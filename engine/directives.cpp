// Conditional directives ({$IFEXISTS ...}, {$ELSE}, {$ENDIF}, ...).
#include "engine/script_engine.h"

namespace quaver {

// This build cannot evaluate conditions: running the statements a directive
// guards regardless could do what the script meant to avoid, so the run stops.
void TpFIBScript::EvaluateDirective(TScriptStatement& stmt, const std::string& text) {
  ReportError(&stmt, "Conditional directives are not supported: " + text, text, 0, true);
}

}  // namespace quaver
