local t = {10, 20, 30; x = "a"}
local keys = {}
for k, v in t do
  tinsert(keys, tostring(k) .. "=" .. tostring(v))
end
sort(keys)
for i = 1, getn(keys) do print(keys[i]) end
for k, v in {} do print("never") end
print(getn(t), t.n)
