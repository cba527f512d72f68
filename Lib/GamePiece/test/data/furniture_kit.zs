-- The kit script the two-kit fixture loads (it asks for this file name): a goal piece whose model
-- lays one trigger polygon for detector 6.
PIECE_CLASSES = {}
LAYOUT_CLASSES = {}
LAYOUT_DESCRIPTORS = {}

PIECE_CLASSES.goal = { id = "goal", layoutClass = "goal", model = "goal.som", collPoly1 = 6 }
LAYOUT_CLASSES.goal = { default = PIECE_CLASSES.goal }
LAYOUT_DESCRIPTORS.goal = { droppable = 1, name = "Goal", pluralName = "Goals" }
