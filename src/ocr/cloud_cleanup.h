// The clean-up of a cloud transcript before it is handed over: lines trimmed
// and squeezed, empty lines dropped, no space before closing punctuation, a
// shouted line (more than 80 % of its letters upper case) put in sentence
// case, a capital first letter and a closing mark on every line. Pure; any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace quillon::ocr {

std::string ocr_cloud_text_cleanup(std::string_view text);

}  // namespace quillon::ocr
