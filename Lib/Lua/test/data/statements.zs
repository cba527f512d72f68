-- Assignments, method calls, nested logic and tail calls.
local a, b, c = 1, 2
print(a, b, c)
a, b = b, a
print(a, b)
local t = {sub = {}}
t.x, t.sub.y, c = "tx", "sy", "c"
print(t.x, t.sub.y, c)
t[1], t[2] = t[2], 10
print(t[1], t[2])
local obj = {v = 5}
function obj:get(d) return self.v + d end
function obj.static(x) return x * 2 end
print(obj:get(1), obj.static(4))
local s = "text"
print(strupper"abc", getn{1, 2, 3})
local function_table = {f = function(x) return x .. "!" end}
print(function_table.f("hi"))
local x = 5
if x > 3 and x < 10 or x == 100 then print("range") else print("out") end
if not (x > 3) then print("no") elseif x == 5 then print("five") else print("other") end
local y = x > 3 and "big" or "small"
print(y, x < 3 and "big" or "small")
print(nil or false_value or "default")
print((1 < 2) == 1, not not nil)
local v = x == 5 and tostring(x) .. "!" or nil
print(v)
function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
print(fact(10))
function loop(n, acc) if n == 0 then return acc end return loop(n - 1, acc + 1) end
print(loop(100, 0))
local i = 0
while i < 10 and not (i == 4) do i = i + 1 end
print(i)
repeat i = i - 1 until i <= 1 or i == 100
print(i)
do local i = 99 print(i) end
print(i)
local str = "a" .. "b" .. 1 .. 2
print(str, strlen(str))
print(-2 - -3, 2 - 3 * -1, -x)
print(8 / 2 / 2, 2 * 3 + 4 * 5)
local big = {}
for k = 1, 200 do big[k] = k end
print(getn(big), big[150])
local r = {n = 0}
for k = 1, 130 do r[k] = k * 2 end
print(r[130], r[64], r[63])
print(type(nil), type(1), type("s"), type({}), type(print))
