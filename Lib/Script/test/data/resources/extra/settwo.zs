FromFile = 2
