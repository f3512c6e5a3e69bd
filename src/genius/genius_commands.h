// The bodies of the genius commands that answer records: each calls one store
// or parser operation and answers its result as JSON (records with their
// members in the file's order). The command table reads the arguments and
// applies the sign-in gate. Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"
#include "genius/genius_records.h"

namespace quillon::genius {

core::Result<nlohmann::ordered_json> cmd_get_all_genius_snippets();
core::Result<nlohmann::ordered_json> cmd_get_genius_snippet(const std::string& id);
core::Result<nlohmann::ordered_json> cmd_create_genius_snippet(const GeniusSnippetCreate& req);
core::Result<nlohmann::ordered_json> cmd_update_genius_snippet(const std::string& id, const GeniusSnippetUpdate& req);
core::Result<nlohmann::ordered_json> cmd_get_genius_folders();
core::Result<nlohmann::ordered_json> cmd_create_genius_folder(const snippets::SnippetFolderCreate& req);
core::Result<nlohmann::ordered_json> cmd_update_genius_folder(const std::string& id,
                                                              const snippets::SnippetFolderUpdate& req);
nlohmann::ordered_json cmd_parse_genius_template(const std::string& text);
core::Result<std::string> cmd_evaluate_calc_formula(const std::string& formula,
                                                    const std::map<std::string, double>& variables, uint8_t decimals);

// The `variables` argument: an object whose values are numbers.
core::JsonResult<std::map<std::string, double>> calc_variables_from_json(const core::JsonValue& v);
// The `decimals` argument: a number from 0 to 255.
core::JsonResult<uint8_t> decimals_from_json(const core::JsonValue& v);

}  // namespace quillon::genius
