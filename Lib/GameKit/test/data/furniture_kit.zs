-- A furniture kit: chairs, tables with vases resting on them, rugs, lamps and shelves.
PIECE_CLASSES = {}
LAYOUT_CLASSES = {}
LAYOUT_DESCRIPTORS = {}

PIECE_CLASSES.armchair = { id = "armchair", layoutClass = "chair", scriptName = "pieces/armchair.zs", poid = 0,
                           pobList = { { poid = 77, count = 1 }, { poid = 0, count = 0 } } }
PIECE_CLASSES.stool = { id = "stool", layoutClass = "chair", poid = 12, pobList = { { poid = 0, count = 2 } } }
PIECE_CLASSES.table = { id = "table", layoutClass = "table", defaultPieces = { vase = "vase" } }
PIECE_CLASSES.vase = { id = "vase", layoutClass = "vase" }
PIECE_CLASSES.rug = { id = "rug", layoutClass = "rug", scriptName = 5 }
PIECE_CLASSES.lamp = { id = "lamp" }

LAYOUT_CLASSES.chair = { { i = "armchair", layoutClass = "chair", name = "Armchair", pobList = PIECE_CLASSES.armchair.pobList },
                         { i = "stool", layoutClass = "chair", name = "Stool", pobList = PIECE_CLASSES.stool.pobList },
                         { i = "throne", layoutClass = "chair", name = "Throne", pobList = { { poid = 90, count = 1 } } } }
LAYOUT_CLASSES.chair.default = PIECE_CLASSES.stool
LAYOUT_CLASSES.table = { default = PIECE_CLASSES.table }
LAYOUT_CLASSES.vase = { default = PIECE_CLASSES.vase }
LAYOUT_CLASSES.rug = { default = PIECE_CLASSES.rug }
LAYOUT_CLASSES.shelf = {}

LAYOUT_DESCRIPTORS.chair = { droppable = 0, name = "Chair", pluralName = "Chairs", dropSound = 3 }
LAYOUT_DESCRIPTORS.table = { droppable = 0, name = "Table", pluralName = "Tables" }
LAYOUT_DESCRIPTORS.vase = { droppable = 1, name = "Vase", pluralName = "Vases", dropSound = 5 }
LAYOUT_DESCRIPTORS.rug = { droppable = 1, name = "Rug", pluralName = "Rugs", dropSound = "loud" }

GameKitOptionDisableGearMenu = 1
GameKitOptionDisableLayoutMenu = "yes"
