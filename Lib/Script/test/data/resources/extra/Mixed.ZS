MixedRan = 1
