-- Upvalues take the value at closure creation: globals, parameters and loop variables.
g = "global at creation"
function show() return function() return %g end end
local f = show()
g = "changed later"
print(f(), g)
local fns = {}
for i = 1, 3 do
  fns[i] = function() return %i * 10 end
end
print(fns[1](), fns[2](), fns[3]())
function outer(p)
  local q = p .. "!"
  return function(x) return %p .. %q .. x end
end
print(outer("a")("b"))
local t = {}
function t:make(n) local me = self return function() return %me.name .. %n end end
t.name = "obj"
print(t:make(7)())
function twice(fn) return function(x) return %fn(%fn(x)) end end
print(twice(function(x) return x * 3 end)(2))
