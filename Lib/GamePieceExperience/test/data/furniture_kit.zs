-- The kit script the two-kit fixture loads (it asks for this file name): a bench piece whose model
-- has two seats and whose class asks for an experience.
PIECE_CLASSES = {}
LAYOUT_CLASSES = {}
LAYOUT_DESCRIPTORS = {}

PIECE_CLASSES.bench = { id = "bench", layoutClass = "bench", model = "bench.model", expFramework = "exp/bench.zs" }
LAYOUT_CLASSES.bench = { default = PIECE_CLASSES.bench }
LAYOUT_DESCRIPTORS.bench = { droppable = 1, name = "Bench", pluralName = "Benches" }
