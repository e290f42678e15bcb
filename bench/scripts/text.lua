local parts = {}
for i = 0, 149999 do
    parts[#parts + 1] = "piece" .. i
end
local s = table.concat(parts)
print(#s)
