#include "parser/account_service.h"

#include "account/account_context.h"
#include "parser/parser_commands.h"

namespace quillon::parser {

void parser_account_wire() {
  // The cache holds the account's templates: the next use reads the folder
  // of the account then signed in.
  account::service_register(
      {.name = "report_templates", .folders = {"templates"}, .destroy = report_template_cache_clear});
}

}  // namespace quillon::parser
