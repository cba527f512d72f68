local s = ""
for i = 1, 5 do s = s .. i end
print(s)
for i = 10, 1, -3 do print(i) end
for i = 1, 0 do print("never") end
local sum = 0
for i = 0.5, 2, 0.5 do sum = sum + i end
print(sum)
for i = 1, 10 do if i == 3 then break end print("i", i) end
local n = 0
while n < 3 do n = n + 1 end
repeat n = n - 1 until n == 0
print(n)
