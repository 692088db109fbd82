# Files that compile alone in a unity build: their file-local names (in an
# anonymous namespace) clash with those of another file of the same target.
# Renaming the clash lets a file go back into its batch.
set(ORVANE_UNITY_EXCLUSIONS
    src/effects/arap/ConstrainedTriangulation.cpp
    tests/audio/QZJWAudioPlayerTest.cpp
    tests/composition/layers/LayerTimingTest.cpp
    tests/composition/tree/RenderContextTest.cpp
    tests/composition/tree/RenderManagerTest.cpp
    tests/foundation/EulerTest.cpp
    tests/foundation/Mat4Test.cpp
    tests/foundation/QuaternionTest.cpp
    tests/gpu/FullScreenRenderPassTest.cpp
    tests/gpu/GLTestHarnessTest.cpp
    tests/postprocess/CompositorPlanTest.cpp
    tests/replace/ReplaceSourceManagerTest.cpp
    tests/shape/ShapePainterTest.cpp
    tests/shape/ShapeStrokeCacheTest.cpp
    tests/template/ConfigTest.cpp
    tests/template/FileCodecTest.cpp
    tests/text/TextSourceDrawTest.cpp
    tests/text/TextSourceProvider2Test.cpp
    tests/tools/OrvanePlayerDynamicTest.cpp
    tests/tools/OrvanePlayerOverlayTest.cpp
    tests/tools/OrvanePlayerTest.cpp
    tests/tools/RubberDemoTest.cpp
)
