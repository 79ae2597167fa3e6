# Source files compiled on their own in a unity build: their file-local names (helpers in an
# anonymous namespace, constants, test fixtures) clash with another file of their batch.
set(ORMEL_UNITY_EXCLUDED
    src/app/ComponentsPictures.cpp
    src/app/OrmelFrameCommands.cpp
    src/gl/GLSkyAndGlows.cpp
    src/gl/GLTerrainPass.cpp
    src/gl/GLVegetationChunks.cpp
    src/gl/GLWaterLakes.cpp
    src/gl/GLWaterfalls.cpp
    src/pod/PodBuild.cpp
    src/pod/PodChecks.cpp
    src/pod/PodNames.cpp
    src/pod/PodWriter.cpp
    src/pod/TrackPODCloneLevel.cpp
    src/pod/TrackPODHeights.cpp
    src/pod/TrackPODLevelReader.cpp
    src/track/HeightmapTransfer.cpp
    src/track/ObjectModels.cpp
    src/track/TruckProperties.cpp
    src/vegetation/ui/VegetationDlg.cpp
    src/view/TruckPropertiesDlg.cpp
    src/view/ViewDialogCommands.cpp
    src/view/ViewSoftwareFrame.cpp
    src/water/LakeNotches.cpp
    src/water/LakeSetPartial.cpp
    src/water/LakeSolver.cpp
    src/water/LakeSpill.cpp
    src/water/WaterfallEdit.cpp
    src/water/WaterfallSampler.cpp
    src/water/WaterfallTool.cpp
    src/water/ui/WaterfallDlg.cpp
    tests/app/OrmelDocTest.cpp
    tests/app/ViewPodTest.cpp
    tests/app/WritePodCommandTest.cpp
    tests/art/PaletteBuilderTest.cpp
    tests/gl/GLWindowPickingTest.cpp
    tests/pod/DamagedPodSectionsAndCountsTest.cpp
    tests/pod/DamagedPodVegetationTest.cpp
    tests/pod/KestravCloneTest.cpp
    tests/pod/PodWriterTest.cpp
    tests/render/SoftRasterTest.cpp
    tests/track/GroundBoxTest.cpp
    tests/track/LakeCheckCacheTest.cpp
    tests/track/ObjectEditTest.cpp
    tests/track/ObjectNudgesTest.cpp
    tests/track/TerrainGridEditTest.cpp
    tests/track/TerrainGridTest.cpp
    tests/track/TerrainUndoTest.cpp
    tests/track/TextureEntryTest.cpp
    tests/track/TrackArtLoadTest.cpp
    tests/water/LakeSpillTest.cpp
    tests/water/WallListTest.cpp
    tests/water/WaterfallMistTest.cpp
    tests/xvfb/GLCellColourPixelTest.cpp
    tests/xvfb/GLDetailShaderPixelTest.cpp
    tests/xvfb/GLGridLinesPixelTest.cpp
    tests/xvfb/GLOverlayWaterPixelTest.cpp
    tests/xvfb/GLRendererPixelTest.cpp
    tests/xvfb/GLSkyGlowsPixelTest.cpp
    tests/xvfb/GLTerrainPassPixelTest.cpp
    tests/xvfb/GLWaterfallWallPixelTest.cpp
    tests/xvfb/TopCrushOnScreenTest.cpp
)

# Marks the listed files in the calling directory's scope, where its targets are made.
function(ormel_exclude_from_unity_batches)
  set(files ${ORMEL_UNITY_EXCLUDED})
  list(TRANSFORM files PREPEND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../)
  set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
