local flags = 0
flags = flags | (1 << 3)
flags = flags | 1
print(flags, flags & 8, flags & 2, flags ^ 9)
print(~0 >> 16, 0xff & 0x0f, 0xf0 >> 4)
local masks = {}
for i = 0, 3 do masks[i] = 1 << i end
print(masks[0] | masks[1] | masks[2] | masks[3])
