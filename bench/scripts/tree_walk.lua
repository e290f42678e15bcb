local function build(depth, seed)
    if depth == 0 then return {} end
    return { seed % 100, build(depth - 1, (seed * 31 + 7) % 10007),
             build(depth - 1, (seed * 17 + 3) % 10007) }
end

local function total(t)
    if #t == 0 then return 0 end
    return t[1] + total(t[2]) + total(t[3])
end

local function deepest(t)
    if #t == 0 then return 0 end
    local l = deepest(t[2])
    local r = deepest(t[3])
    if l > r then return l + 1 end
    return r + 1
end

local tree = build(17, 1)
local sum = 0
for _ = 1, 12 do
    sum = sum + total(tree)
end
print(sum .. " " .. deepest(tree))
