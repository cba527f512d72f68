-- The messenger's chat prop: an automatic chat group whose members each take the free place
-- nearest to where they stood (the framework's own choice, stated here) and keep their heads
-- turned toward the table.
SlotMappingIgnoresPos = 0
MinHeadPitch = -30
MaxHeadPitch = 30
MinHeadHeading = -90
MaxHeadHeading = 90
