#include "notes/account_service.h"

#include "account/account_context.h"
#include "notes/image_sidecar.h"
#include "notes/images.h"
#include "notes/notes_store.h"

namespace quillon::notes {

void notes_account_wire() {
  account::service_register({.name = "notes",
                             .files = {std::string(kImageSidecarFile)},
                             .folders = {"notes_assets"},
                             // Forgotten, never deleted: the next use loads the
                             // file of the account then signed in.
                             .stores = {{"notes.json", notes_store_reset},
                                        {std::string(kImageSidecarFile), notes_images_sidecar_reset}},
                             // A media folder's note images are the account's too.
                             .outside = [] {
                               std::vector<account::OutsideDecl> out;
                               if (auto dir = notes_images_media_dir()) out.push_back({*dir, {}});
                               return out;
                             }});
}

}  // namespace quillon::notes
