// The one table of the 340 settings keys, in declaration order: the order of
// the array form, of both writers' members and of the field numbering. The
// Settings struct, its defaults, the key lookup, the readers and the writers
// are all generated from it (settings.h, settings_read.cpp,
// settings_write.cpp); a key is added, renamed or retyped here and nowhere
// else.
//
// X(key, Kind, default...): `key` is the member name and the JSON key;
// `Kind` names the value kind (settings_kinds.h); the remaining arguments
// initialise the member (nothing: an empty text, list or map, an unset
// optional text, or the record's own defaults).
//
// Defaults are those of the default record (settings_default). A file that
// lacks a key gives the same value, except `duroZivevoAutoparse`: false here,
// true when the key is missing from a file (settings_read.cpp).
#pragma once

// clang-format off
#define QUILLON_SETTINGS_FIELDS(X) \
  X(triggerDelay, U32, 100) \
  X(maxSuggestions, Usize, 5) \
  X(autoStart, Bool, false) \
  X(showTrayIcon, Bool, true) \
  X(uiLanguage, Str, "auto") \
  X(snippetsPath, Str) \
  X(expandOnType, Bool, false) \
  X(newlineOnTrigger, Bool, false) \
  X(pasteMethod, Str, "auto") \
  X(autotrimEnabled, Bool, false) \
  X(autotrimInsertWhitespace, Bool, false) \
  X(playSound, Bool, false) \
  X(showIntelliSense, Bool, true) \
  X(minCharsToSuggest, Usize, 1) \
  X(popupRequireCaret, Bool, false) \
  X(popupNoCaretPlacement, Str, "mouse") \
  X(popupCornerPosition, Str, "top_right") \
  X(showVaultInIntelliSense, Bool, true) \
  X(matchByContent, Bool, true) \
  X(createSnippetShortcut, Str, "Alt+Shift+S") \
  X(createSnippetMiddleClick, Bool, false) \
  X(imagePasterShortcut, OptNull) \
  X(vaultStayUnlocked, Bool, false) \
  X(yubikeyVaultEnabled, Bool, false) \
  X(yubikeyVaultPollMs, U64, 1000) \
  X(vaultYubikeyAutoPrompt, Bool, true) \
  X(vaultCloudSyncEnabled, Bool, false) \
  X(usbLoginEnabled, Bool, true) \
  X(usbLogoutOnRemove, Bool, false) \
  X(ignoredWindows, IgnoredWindows) \
  X(windowRulesEnabled, Bool, false) \
  X(windowRulesGeneral, Policy) \
  X(windowRules, WindowRules) \
  X(windowRulesMigrated, Bool, false) \
  X(powerUserEnabled, Bool, false) \
  X(pipeAsBackspace, Bool, false) \
  X(capsLockAsEnter, Bool, false) \
  X(capsLockToggleMethod, Str, "shift_capslock") \
  X(smartEditorToolsEnabled, Bool, true) \
  X(lineCutEnabled, Bool, false) \
  X(lineCopyEnabled, Bool, false) \
  X(smartEditorToolsExcludedApps, StrList) \
  X(autoCloseBracketsEnabled, Bool, false) \
  X(actionPopsEnabled, Bool, true) \
  X(actionPopsCopy, Bool, true) \
  X(actionPopsCut, Bool, true) \
  X(actionPopsDidivovuv, Bool, true) \
  X(actionPopsPrettify, Bool, true) \
  X(actionPopsCase, Bool, true) \
  X(actionPopsWpm, Bool, true) \
  X(actionPopsOcr, Bool, true) \
  X(actionPopsFailures, Bool, true) \
  X(actionPopsSpend, Bool, true) \
  X(caseCycleShortcut, OptNull) \
  X(keyboardInverterEnabled, Bool, false) \
  X(keyboardInverterTriggerKey, Str, "F7") \
  X(keyboardInverterLayout, Str, "QWERTY") \
  X(keyboardInverterCustomMap, StrMap) \
  X(keyboardInverterAccentsEnabled, Bool, false) \
  X(keyboardInverterAccentDelayMs, U64, 300) \
  X(keyboardInverterSpaceTriggerEnabled, Bool, false) \
  X(keyboardInverterSpaceDisarmOnRightKey, Bool, true) \
  X(keyboardInverterSpaceTint, Bool, true) \
  X(keyboardInverterSpaceCursorIndicator, Bool, true) \
  X(keyboardInverterSpaceArmSound, Bool, true) \
  X(keyboardInverterSpaceKeypressSound, Bool, true) \
  X(keyboardInverterSpaceHoldArmEnabled, Bool, true) \
  X(keyboardInverterSpaceHoldArmMs, U64, 250) \
  X(keyboardInverterSpaceIdleArmEnabled, Bool, false) \
  X(keyboardInverterSpaceIdleArmMs, U64, 2000) \
  X(empoweredAltEnabled, Bool, false) \
  X(empoweredAltMappings, StrMap) \
  X(empoweredAltSuperchargedMappings, StrMap) \
  X(empoweredAltProfiles, AltProfiles) \
  X(empoweredAltActiveProfileId, OptNull) \
  X(keyboardLayersEnabled, Bool, false) \
  X(keyboardLayers, KeyboardLayers) \
  X(empoweredMouseEnabled, Bool, false) \
  X(empoweredMouseLeftAction, Str, "none") \
  X(empoweredMouseRightAction, Str, "none") \
  X(empoweredMouseMiddleAction, Str, "none") \
  X(empoweredMouseDualAction, Str, "none") \
  X(dictationScratchpadAlwaysOnTop, Bool, false) \
  X(dragonToggleShortcut, Str, "F3") \
  X(dictatorProxyInjectionMethod, Str, "postmessage") \
  X(dictatorProxyPollInterval, U32, 100) \
  X(dictatorProxyCharDelay, U32, 2) \
  X(dictatorProxyLockInDelay, U32, 500) \
  X(dictatorProxyContextCapture, Bool, true) \
  X(dictationAnchorExe, Str) \
  X(dictationAnchorClass, Str) \
  X(dictationAnchorCaptureShortcut, OptNull) \
  X(tetherEnabled, Bool, false) \
  X(tetherPushShortcut, OptNull) \
  X(tetherDropGesture, Str, "triple") \
  X(tetherRelayEnabled, Bool, true) \
  X(tetherFileFolder, Str) \
  X(tetherMaxFileMb, U64, 2048) \
  X(autoCheckUpdates, Bool, true) \
  X(totalTimeSavedSeconds, F64, 0.0) \
  X(lastSyncedTimeSavedSeconds, F64, 0.0) \
  X(settingsUpdatedAt, Str) \
  X(expansionDisabled, Bool, false) \
  X(toggleExpansionShortcut, OptNull) \
  X(didivovuvEnabled, Bool, false) \
  X(didivovuvShortcut, OptNull) \
  X(didivovuvOcrMode, Bool, false) \
  X(didivovuvHotswapsEnabled, Bool, false) \
  X(didivovuvContentSearchEnabled, Bool, true) \
  X(didivovuvTriggerGesture, Str, "any") \
  X(didivovuvDragTrigger, Str, "all") \
  X(didivovuvSmartEditorTrigger, Str, "whole_line") \
  X(didivovuvSmartEnabled, Bool, false) \
  X(didivovuvSmartMinWordLen, U32, 4) \
  X(didivovuvSmartMinSharedWords, U32, 3) \
  X(didivovuvMaxLinesEnabled, Bool, false) \
  X(didivovuvMaxSuggestionLines, U32, 3) \
  X(expansionUndoerEnabled, Bool, false) \
  X(expansionUndoerShortcut, OptNull) \
  X(ocrAutoBoxWidth, U32, 250) \
  X(ocrAutoBoxHeight, U32, 60) \
  X(screenOcrEnabled, Bool, false) \
  X(ocrClipboardShortcut, OptNull) \
  X(ocrSecondEngine, Str, "fallback") \
  X(auditorCaptureShortcut, OptNull) \
  X(auditorGrabShortcut, OptNull) \
  X(communicationAssessorEnabled, Bool, false) \
  X(communicationAssessorPresets, JsonList) \
  X(communicationAssessorActivePresetId, OptNull) \
  X(communicationAssessorMinWords, U32, 5) \
  X(communicationAssessorAutoRewrite, Bool, true) \
  X(empoweredPrettifyEnabled, Bool, false) \
  X(empoweredPrettifyCaptureShortcut, OptNull) \
  X(empoweredPrettifyGrabShortcut, OptNull) \
  X(grammarifyEnabled, Bool, false) \
  X(grammarifyShortcut, OptNull) \
  X(textEditorEnabled, Bool, false) \
  X(textEditorShortcut, OptNull) \
  X(textEditorConsistency, Bool, true) \
  X(textEditorGrammar, Bool, true) \
  X(quickLaunchAppPath, OptNull) \
  X(quickLaunchUsername, OptNull) \
  X(quickLaunchAutoLogin, Bool, false) \
  X(minatoMode, Bool, false) \
  X(minatoDelayMs, U64, 300) \
  X(minatoMouseExitTrigger, Bool, false) \
  X(templatesEnabled, Bool, false) \
  X(multilineEmojiThreshold, U32, 3) \
  X(smartCompleteCompact, Bool, false) \
  X(smartCompletePreview, Str, "always") \
  X(duroZivevoParsers, StrList, "prettifier", "calculate_volume", "group_estenosis_foraminal", "group_raquiestenosis") \
  X(duroZivevoAutoparse, Bool, false) \
  X(duroZivevoSmartTemplate, OptNull) \
  X(duroZivevoShortcut, Str, "Ctrl+F5") \
  X(duroZivevoPrettifierOnlyShortcut, OptNull) \
  X(rememberEnabled, Bool, false) \
  X(rememberLocationMatch, Bool, false) \
  X(rememberTriggerMode, Str, "double_middle_click") \
  X(mouseThrottleEnabled, Bool, false) \
  X(mouseThrottleTriggerKey, Str, "F8") \
  X(mouseThrottleReduction, U32, 70) \
  X(modifierOverlayEnabled, Bool, false) \
  X(modifierOverlayCorner, Str, "bottom-right") \
  X(forceKeyboardLayoutEnabled, Bool, false) \
  X(forcedKeyboardLayout, Str) \
  X(forcedKeyboardKlid, Str) \
  X(mouseFocuserEnabled, Bool, false) \
  X(mouseFocuserDelayMs, U64, 200) \
  X(borderFocuserEnabled, Bool, false) \
  X(borderFocuserDelayMs, U64, 150) \
  X(musicalNotesEnabled, Bool, false) \
  X(musicalNotesVolume, U32, 30) \
  X(wordsAloudEnabled, Bool, false) \
  X(wordsAloudRate, F32, 2.0f) \
  X(prefixMatchSound, Bool, false) \
  X(expansionFeedback, Str, "beep") \
  X(expansionFeedbackVolume, U32, 50) \
  X(monitorHandlerEnabled, Bool, false) \
  X(monitorHandlerShortcut, OptNull) \
  X(activeMonitorProfileId, OptNull) \
  X(monitorHandlerAutoRevert, Bool, true) \
  X(selfishModeEnabled, Bool, false) \
  X(selfishModeShortcut, OptNull) \
  X(selfishModeInjectionMethod, Str, "postmessage") \
  X(selfishModeAutoRecoverFocus, Bool, true) \
  X(workspaceEnabled, Bool, false) \
  X(workspaceShortcut, OptNull) \
  X(activeWorkspaceProfileId, OptNull) \
  X(workspaceSnapEnabled, Bool, false) \
  X(workspaceSnapGap, I32, 8) \
  X(workspaceBrowserTabsEnabled, Bool, false) \
  X(workspaceBrowserTabsPort, U16, 9247) \
  X(workspaceRadialShortcut, OptNull) \
  X(accountabilityCheckEnabled, Bool, false) \
  X(accountabilityCheckIntervalMins, U32, 30) \
  X(accountabilityCheckTrayCountdown, Bool, false) \
  X(autoPrettifyEnabled, Bool, false) \
  X(autoPrettifyShortcut, OptNull) \
  X(autoPrettifyAutoTrigger, Bool, true) \
  X(autoPrettifyCooldownMs, U64, 5000) \
  X(autoPrettifyParsers, StrList, "prettifier", "calculate_volume") \
  X(disableNearScreenEdges, Bool, false) \
  X(radialMenuEnabled, Bool, false) \
  X(radialMenuShortcut, OptNull) \
  X(radialMenuIncludeWorkspaces, Bool, true) \
  X(radialMenuIncludeMonitors, Bool, true) \
  X(radialMenuIncludeQuicklaunch, Bool, true) \
  X(radialMenuIncludeChains, Bool, true) \
  X(radialMenuSubmenuDelayMs, U64, 1000) \
  X(radialMenuCenterButton, Bool, false) \
  X(radialMenuCenterAction, Str, "bring_to_front") \
  X(radialMenuShowExpansionToggle, Bool, true) \
  X(radialMenuShowNewlineToggle, Bool, true) \
  X(radialMenuShowAddToSnippet, Bool, true) \
  X(radialMenuShowStash, Bool, true) \
  X(radialMenuShowDidivovuvToggle, Bool, true) \
  X(radialMenuShowSmartEditorToggle, Bool, true) \
  X(radialMenuShowOpenNotes, Bool, false) \
  X(radialMenuShowNewNote, Bool, false) \
  X(radialMenuShowNewHotswap, Bool, true) \
  X(radialMenuShowHotswapOption, Bool, true) \
  X(radialMenuTriggerMode, Str, "toggle") \
  X(mouseMenuEnabled, Bool, false) \
  X(mouseMenuShortcut, OptOmit) \
  X(mouseMenuTriggerMode, Str, "hold") \
  X(mouseKeysEnabled, Bool, false) \
  X(mouseKeysShortcut, OptOmit) \
  X(mouseKeysRows, U32, 3) \
  X(mouseKeysCols, U32, 9) \
  X(mouseKeysDepth, U32, 2) \
  X(mouseKeysAction, Str, "left_click") \
  X(mouseKeysCapitalized, Bool, false) \
  X(elementHintsEnabled, Bool, false) \
  X(elementHintsShortcut, OptOmit) \
  X(elementHintsAlphabet, Str, "ASDFGHJKLQWRTYUIOP") \
  X(elementHintsAdjacencyRadiusPx, U32, 400) \
  X(elementHintsAdjacencyMaxCount, U32, 12) \
  X(elementHintsAdjacencyAncestorDepth, U32, 3) \
  X(scrollKeysEnabled, Bool, false) \
  X(scrollKeysShortcut, OptOmit) \
  X(scrollKeysUpKey, Str, "E") \
  X(scrollKeysDownKey, Str, "D") \
  X(scrollKeysDistance, U32, 360) \
  X(scrollKeysSmooth, Bool, true) \
  X(windowPickerEnabled, Bool, false) \
  X(windowPickerShortcut, OptOmit) \
  X(windowPickerExeBindings, StrMap) \
  X(altTabMarkerEnabled, Bool, false) \
  X(powerUserNavEnabled, Bool, false) \
  X(powerUserNavShortcut, OptOmit) \
  X(powerUserNavTriggerMode, Str, "toggle") \
  X(powerUserNavShowLegend, Bool, true) \
  X(powerUserNavCenterCursorOnPick, Bool, true) \
  X(powerUserNavDimBackground, Bool, true) \
  X(powerUserNudgeEnabled, Bool, false) \
  X(powerUserNudgeDistancePx, U32, 30) \
  X(powerUserNudgeRepeatMs, U32, 25) \
  X(powerUserScrollLayerEnabled, Bool, false) \
  X(powerUserShowWindowNumbers, Bool, true) \
  X(localBridgeEnabled, Bool, false) \
  X(localBridgePort, U16, 8765) \
  X(localBridgeCaCert, OptOmit) \
  X(localBridgeCaKey, OptOmit) \
  X(localBridgeNotify, Bool, true) \
  X(activeSkin, Str, "standard") \
  X(radialMenuSkin, Str, "default") \
  X(quickLaunchEnabled, Bool, false) \
  X(absoluteFocusEnabled, Bool, false) \
  X(absoluteFocusShortcut, OptNull) \
  X(activeFocusProfileId, OptNull) \
  X(absoluteFocusPort, U16, 9249) \
  X(absoluteFocusPollIntervalMs, U64, 1000) \
  X(absoluteFocusHardcoreEnabled, Bool, false) \
  X(absoluteFocusHardcorePasswordHash, OptNull) \
  X(textCommandsEnabled, Bool, false) \
  X(textCommands, TextCommands) \
  X(auditorMaxTriggers, U32, 0) \
  X(auditorMinAgeDays, U32, 14) \
  X(notesEnabled, Bool, true) \
  X(notesViewMode, Str, "edit") \
  X(notesLastOpenId, OptOmit) \
  X(notesCypherMode, Bool, false) \
  X(referencesEnabled, Bool, true) \
  X(referencesLastOpenId, OptOmit) \
  X(referencesSearchFullText, Bool, false) \
  X(referencesCitationStyle, Str, "vancouver") \
  X(referencesStoragePath, OptOmit) \
  X(referencesKindBackfillDone, Bool, false) \
  X(referencesSlidesBackfillDone, Bool, false) \
  X(referencesBodyWipeDone, Bool, false) \
  X(referencesThumbnailsBackfillDone, Bool, false) \
  X(mediaStoragePath, OptOmit) \
  X(notesSubView, Str, "notes") \
  X(notesListMode, Str, "notes") \
  X(chordsEnabled, Bool, false) \
  X(chordsPriorIdleMs, U32, 150) \
  X(chordsWindowMs, U32, 60) \
  X(chordsSoundEnabled, Bool, true) \
  X(chordsFrenzyGuard, Bool, true) \
  X(chordsFrenzyRearmMs, U32, 600) \
  X(chords, Chords) \
  X(madnessModeChordDisabled, Bool, false) \
  X(powerUserNavChordDisabled, Bool, false) \
  X(highlightModeChordDisabled, Bool, false) \
  X(madnessModeEnabled, Bool, false) \
  X(madnessOverlayTint, Bool, true) \
  X(madnessShowBufferLabel, Bool, true) \
  X(madnessModeShortcut, OptNull) \
  X(madnessModeTriggerMode, Str, "toggle") \
  X(madnessLabeledQuery, Bool, false) \
  X(madnessKeyBindings, StrMap) \
  X(madnessKeyBindingsSecondary, StrMap) \
  X(madnessJavaFallbackEnabled, Bool, true) \
  X(madnessJavaFallbackMethod, Str, "keyboard") \
  X(madnessAutopick, Bool, false) \
  X(madnessRemoveOnBackspace, Bool, false) \
  X(highlightModeEnabled, Bool, false) \
  X(highlightModeShortcut, OptOmit) \
  X(highlightModeTriggerMode, Str, "toggle") \
  X(highlightAutopick, Bool, false) \
  X(highlightAutoinitQuery, Bool, false) \
  X(highlightLabeledQuery, Bool, false) \
  X(chainsEnabled, Bool, false) \
  X(mouseGesturesEnabled, Bool, false) \
  X(mouseGesturesTriggerMode, Str, "middle") \
  X(mouseGesturesTriggerKey, OptOmit) \
  X(mouseGesturesShowTrail, Bool, true) \
  X(mouseGesturesLivePreview, Bool, true) \
  X(mouseGesturesExcludedApps, StrList) \
  X(mouseGesturesChordDisabled, Bool, true) \
  X(autorunEnabled, Bool, false) \
  X(autologoffEnabled, Bool, false) \
  X(autologoffForceKillSecs, U64, 5) \
  X(brutaloidEnabled, Bool, false) \
  X(brutaloidVariant, Str, "half") \
  X(brutaloidHalfKey, Str, "right") \
  X(brutaloidLeftLayer, Str, "power_user") \
  X(brutaloidRightLayer, Str, "madness") \
  X(brutaloidBothLayer, Str, "highlight") \
  X(brutaloidInvertEnabled, Bool, false)
// clang-format on
