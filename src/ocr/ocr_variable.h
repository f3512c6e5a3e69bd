// The "{{ocr}}" snippet variable: one interactive capture for an expansion,
// with the first "{{ocr:SPEC}}" as its prompt. Runs on the expansion's
// worker thread and blocks it until the user drew a box or gave up.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ocr/execute_capture.h"

namespace quillon::shell {
class App;
}

namespace quillon::ocr {

// The recognised text; "" when nothing was read (the expansion goes on with
// the placeholders removed); none when the expansion is abandoned (Esc, no
// box within 60 s, a failed capture).
std::optional<std::string> ocr_variable_capture(shell::App& app, const std::optional<std::string>& spec);
// The same with the capture given (tests).
std::optional<std::string> ocr_variable_capture_with(
    const std::function<CaptureOutcome(const std::optional<std::string>& prompt)>& capture,
    const std::optional<std::string>& spec);

}  // namespace quillon::ocr
