# Files that compile alone in a unity build. Every other file shares a batch,
# so file-local names (anonymous namespaces, static functions) must be unique
# within their target: a clash either fails the batch or, for functions of
# the same name and other parameters, silently overloads across files.
set(ORVANE_UNITY_EXCLUSIONS
    # CGAL makes this one file outweigh a whole batch: batched, it would hold the batch back.
    src/effects/arap/ConstrainedTriangulation.cpp
)
