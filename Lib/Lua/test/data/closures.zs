-- Closures see the value of an outer local at creation time through %name.
function makecounter(start)
  local box = {n = start}
  return function(step)
    %box.n = %box.n + step
    return %box.n
  end
end
local c = makecounter(10)
print(c(1), c(5))
function adder(x)
  return function(y) return %x + y end
end
local add3 = adder(3)
print(add3(4), adder(10)(1))
print(type(c), tag(c) == tag(print))
