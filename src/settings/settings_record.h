// The record table of Settings, generated from the settings table
// (settings_fields.h): every key optional (an absent key keeps the value the
// read starts from), written in declaration order, the OptOmit texts left
// out while unset. The readers (settings_read.h) and writers
// (settings_write.h) both use it. Internal to the settings module.
#pragma once

#include "core/json_record.h"
#include "settings/settings.h"

namespace quillon::settings {

const core::JsonRecordShape<Settings>& settings_record_shape();
// The object form, written by the table.
void settings_record_write(core::JsonSink& out, const Settings& s);

}  // namespace quillon::settings
