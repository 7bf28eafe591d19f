# Test files of one folder that must not share a batch (cmake/VelmoraTestBatches.cmake), beside those
# cmake/file_local_names.py finds declaring the same name at namespace scope when the build is
# configured: one call per set of files, with the names they share. The same name with other parameters
# would not fail to compile, it would overload, and a call could bind to the neighbour's helper; these
# sets come from the names the test objects of an unbatched build define (nm), and from what failed to
# compile, and hold the cases the scan cannot see (a namespace named by an alias, a fixture hiding a
# class). A file with a using-directive or a macro at file scope is kept last in its batch, one to a
# batch, without a call here (cmake/VelmoraTestBatches.cmake).

velmora_test_apart(tests/engine/sampler SamplerEngineClipboardTest SamplerEngineSaveTest)          # peakOf
velmora_test_apart(tests/engine/sampler SamplerEngineClipboardTest SamplerEngineGroupEditsTest
    SamplerEngineRenameTest)                                                                    # printed
velmora_test_apart(tests/engine/sampler SamplerEngineGroupEditsTest SamplerEngineRenameTest
    SamplerEngineTest)                                                                          # threeGroups
velmora_test_apart(tests/engine/samples MemoryMappedSampleDataTest StreamingSampleDataTest)       # makeManager, ...
velmora_test_apart(tests/engine/samples PreloadedSampleLoaderTest StreamingSampleLoaderTest)      # readBytes, untouched
velmora_test_apart(tests/engine/saving SfzCanonicalSavePassesTest SfzSaveDocumentLayoutTest)      # build, Built, ...
velmora_test_apart(tests/engine/voice SamplerVoiceRenderTest SamplerVoiceTest)                    # VoiceFixture, rate
velmora_test_apart(tests/engine/voice LfoProcessorTest ModulationProcessorTest PortamentoVoiceStateTest
    VoiceFilterTest)                                                                            # nan, inf, infinity
velmora_test_apart(tests/engine/voice FlexEnvelopeTest PortamentoVoiceStateTest VoiceFilterTest)  # render
velmora_test_apart(tests/engine/voice FlexEnvelopeTest LfoProcessorTest VoiceFilterTest)          # sampleRates, samplesFor
velmora_test_apart(tests/engine/voice VoiceFilterTest VoiceManagerRenderTest)                     # maxDifference
velmora_test_apart(tests/engine/voice VoiceManagerPreviewTest VoiceManagerRenderTest)             # toneGroups
velmora_test_apart(tests/importers/decent DecentSamplerReaderTest
    DecentSamplerSampleMapImporterTest)                                                         # Result
velmora_test_apart(tests/importers/decent DecentSamplerReaderTest FROM DecentSamplerLibraryExtractorTest
    DecentSamplerSampleMapImporterTest)
    # the first names velmora::test as test::, which the others' velmora::decent::test would hide
velmora_test_apart(tests/importers/kontakt KontaktModernPresetReaderTest KontaktReaderTest
    KontaktSampleMapImporterTest)                                                               # Result
velmora_test_apart(tests/fx/amplifier/nam NamLegacyModelTest NamModelReaderTest)                  # with
velmora_test_apart(tests/fx/engine FxEngineTest FxEngineThreadedTest FxPreparationWorkerTest
    FxRackProcessorTest FxSlotProcessorTest)                                                    # slotOf
velmora_test_apart(tests/library/download HttpClientTest ReleaseManifestCheckTest)                # bytesOf
velmora_test_apart(tests/plugin/processor VelmoraAudioProcessorQueriesTest
    VelmoraAudioProcessorStateTest)                                                             # slotOf
velmora_test_apart(tests/plugin/render ImportedInstrumentRenderTest OfflineRendererTest
    SfzScopeSettingsRenderTest SoundFontEnvelopeRenderTest)                                     # Rendered, rate, decibels
velmora_test_apart(tests/settings/interface FileDialogSettingsTest NetworkSettingsTest
    UiSettingsTest)                                                                             # SettingsFolder
velmora_test_apart(tests/sfz/document SfzDocumentTest SfzParserTest SfzValueParsersTest
    SfzWriterTest)                                                                              # PrintTo
velmora_test_apart(tests/sfz/editing SfzDocumentRegionEditorTest SfzGroupClipboardTest)           # describe
velmora_test_apart(tests/sfz/opcodes RuntimeSettingsBlockReaderTest RuntimeSettingsReaderTest
    RuntimeSettingsRoundTripTest RuntimeSettingsScopesTest SfzModulationStandardOpcodeMapperTest
    SfzRoundRobinTranslatorTest)                                                                # Case, cases
velmora_test_apart(tests/sfz/opcodes SfzCcCrossfadeOpcodeCodecTest SfzFlexEnvelopeOpcodeCodecTest
    SfzFxOpcodeMapperTest SfzMicrotuningOpcodeCodecTest)                                        # ReadCase
velmora_test_apart(tests/sfz/opcodes SfzCcCrossfadeOpcodeCodecTest SfzFlexEnvelopeOpcodeCodecTest
    SfzMicrotuningOpcodeCodecTest)                                                              # WriteCase
velmora_test_apart(tests/sfz/opcodes SfzCcConditionTranslatorTest SfzCcCrossfadeOpcodeCodecTest
    SfzRoundRobinTranslatorTest)                                                                # describe
velmora_test_apart(tests/sfz/opcodes RuntimeSettingsBlockReaderTest
    SfzModulationStandardOpcodeReaderTest)                                                      # groupBlockFromText
velmora_test_apart(tests/sfz/opcodes SfzCcConditionTranslatorTest SfzMicrotuningOpcodeCodecTest)  # region
velmora_test_apart(tests/sfz/opcodes RuntimeSettingsRoundTripTest SfzModulationOpcodeMapperTest
    SfzModulationStandardOpcodeMapperTest SfzRuntimeOpcodeWriterTest)                           # route
velmora_test_apart(tests/ui/dialogs Sf2PresetDialogTest SfzConfirmDialogTest)                     # Fixture
velmora_test_apart(tests/ui/header KestrelleEditButtonTest SfzHeaderCommandButtonTest)            # makeButton
velmora_test_apart(tests/ui/library LibraryRowOrderingTest LibraryScanTest)                       # namesOf
velmora_test_apart(tests/ui/library LibraryRowOrderingTest LibraryScanTest LibraryScanThreadedTest
    FROM LibraryBankMenuDropdownTest LibraryBrowserTableMenuTest LibraryBrowserTableSnapshotTest
    LibraryBrowserTableTest LibraryBrowserTableThreadedTest LibraryTableLayoutTest)
    # the first three name velmora::test as test::, which the others' velmora::ui::test would hide
velmora_test_apart(tests/ui/menus FileMenuDropdownTest SettingsMenuDropdownTest)                  # makeMenu, hoverItem
velmora_test_apart(tests/ui/modulation EnvelopeCurveGeometryTest EnvelopeEditorTest)              # exampleShape
velmora_test_apart(tests/ui/plugineditor EditorGroupEffectsTest VelmoraAudioProcessorEditorTest)  # peakOf
velmora_test_apart(tests/ui/plugineditor VelmoraAudioProcessorEditorSnapshotTest FROM ChooserFocusDisplayTest
    EditorGroupEffectsTest EditorGroupOrderTest EditorIdleDisplayTest EditorMessagesDisplayTest
    EditorNoticesEditorTest EditorNoticesTest EditorNoticesThreadedTest EditorWiringDisplayTest
    EndToEndDisplayTest FileCommandsTest LibraryImportTest OpenSaveDisplayTest PopupRepaintDisplayTest
    UnwritableSettingsTest VelmoraAudioProcessorEditorTest VelmoraAudioProcessorEditorTimerTest
    ViewIntakeDisplayTest)
    # the first names its fixture VelmoraAudioProcessorEditor, which hides the editor's class from the
    # others and from the fixture headers they include
velmora_test_apart(tests/ui/mainview MainViewDrumMidiTest MainViewDrumRoundRobinTest)               # Flags
velmora_test_apart(tests/ui/mainview MainViewFxEditsTest FROM MainViewResizeTest MainViewStatusTest) # Fx

# A local of the first file would shadow a global of the second (-Wshadow): harmless, but not the
# warnings the files give alone.
velmora_test_apart(tests/engine/samples StreamingSampleLoaderTest StreamingSampleDataTest
    MemoryMappedSampleDataTest)
velmora_test_apart(tests/importers/decent DecentSamplerSampleMapImporterTest DecentSamplerLibraryExtractorTest)
velmora_test_apart(tests/sfz/document SfzParserTest SfzOpcodeNumberFormatTest)
velmora_test_apart(tests/sfz/import SfzToneImportPolicyTest ImportedSampleMapPolicyTest)
velmora_test_apart(tests/ui/fx FxParameterTextTest FROM EqBandPopupDisplayTest EqCurveMathsTest)
velmora_test_apart(tests/ui/library LibraryBrowserTableTest LibraryBankMenuDropdownTest)
