# Files that compile alone in a unity build: their file-local names (in an
# anonymous namespace) clash with those of another file of the same target.
# Renaming the clash lets a file go back into its batch.
set(ORVANE_UNITY_EXCLUSIONS
    src/effects/arap/ConstrainedTriangulation.cpp
)
