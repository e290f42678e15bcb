local xs = {}
for i = 0, 999999 do xs[#xs + 1] = i end
local ys = {}
for j = 1, #xs do ys[#ys + 1] = xs[j] * 2 end
print(#ys .. " " .. ys[#ys])
