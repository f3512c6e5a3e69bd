// The settings keys whose values are also kept per operating system in
// os_settings.json, in their fixed order: the 33 shortcut keys, the three
// storage locations, the two window lists, the paste method and start at
// login.
#pragma once

#include <array>
#include <string_view>

namespace quillon::settings {

inline constexpr std::array<std::string_view, 40> OS_SPECIFIC_KEYS = {
    "createSnippetShortcut",
    "imagePasterShortcut",
    "caseCycleShortcut",
    "dragonToggleShortcut",
    "dictationAnchorCaptureShortcut",
    "tetherPushShortcut",
    "toggleExpansionShortcut",
    "didivovuvShortcut",
    "expansionUndoerShortcut",
    "ocrClipboardShortcut",
    "auditorCaptureShortcut",
    "auditorGrabShortcut",
    "empoweredPrettifyCaptureShortcut",
    "grammarifyShortcut",
    "textEditorShortcut",
    "empoweredPrettifyGrabShortcut",
    "duroZivevoShortcut",
    "duroZivevoPrettifierOnlyShortcut",
    "monitorHandlerShortcut",
    "selfishModeShortcut",
    "workspaceShortcut",
    "workspaceRadialShortcut",
    "autoPrettifyShortcut",
    "radialMenuShortcut",
    "mouseMenuShortcut",
    "mouseKeysShortcut",
    "elementHintsShortcut",
    "scrollKeysShortcut",
    "windowPickerShortcut",
    "powerUserNavShortcut",
    "absoluteFocusShortcut",
    "madnessModeShortcut",
    "highlightModeShortcut",
    "mediaStoragePath",
    "tetherFileFolder",
    "referencesStoragePath",
    "windowRules",
    "ignoredWindows",
    "pasteMethod",
    "autoStart",
};

}  // namespace quillon::settings
