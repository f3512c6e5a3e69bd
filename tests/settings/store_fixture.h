// The settings store tests: a data folder of their own, a manual clock, and a
// store that loads afresh.
#pragma once

#include "settings/list_stores/chords_store.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "settings/runtime/settings_reactions.h"
#include "settings/store/settings_store.h"
#include "support/data_folder_test.h"

namespace quillon::settings::testing {

class StoreTest : public quillon::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    restart();
  }
  void TearDown() override {
    restart();
    DataFolderTest::TearDown();
  }

  // A fresh process: both copies, the OS-specific store and the list stores
  // load again; no feature call points installed.
  void restart() {
    settings_store_reset_for_testing();
    chords_store_reset_for_testing();
    keyboard_layers_store_reset_for_testing();
    empowered_alt_store_reset_for_testing();
    settings_reactions_set({});
  }
};

}  // namespace quillon::settings::testing
