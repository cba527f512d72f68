function count(...)
  return arg.n
end
function first(a, ...)
  return a, arg[1], arg.n
end
print(count(), count(1, 2, 3), count(nil, nil))
print(first(1, 2, 3))
function multi() return 1, 2, 3 end
local a, b, c, d = multi()
print(a, b, c, d)
print(multi())
print(multi(), 10)
local t = {multi()}
print(getn(t))
print(call(first, {7, 8, 9}))
