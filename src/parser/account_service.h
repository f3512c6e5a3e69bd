// The report templates the user saved (the folder "templates" of the data
// folder) and the cache of the loaded ones.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::parser {

void parser_account_wire();

}  // namespace quillon::parser
