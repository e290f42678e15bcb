local function make_numbers(n)
    local xs = {}
    local seed = 7
    for i = 1, n do
        seed = (seed * 1103 + 12345) % 1000003
        xs[i] = seed
    end
    return xs
end

local function quicksort(xs)
    local stack = { 1, #xs }
    while #stack > 0 do
        local hi = table.remove(stack)
        local lo = table.remove(stack)
        if lo < hi then
            local pivot = xs[(lo + hi) // 2]
            local i, j = lo, hi
            while i <= j do
                while xs[i] < pivot do i = i + 1 end
                while xs[j] > pivot do j = j - 1 end
                if i <= j then
                    xs[i], xs[j] = xs[j], xs[i]
                    i = i + 1
                    j = j - 1
                end
            end
            stack[#stack + 1] = lo
            stack[#stack + 1] = j
            stack[#stack + 1] = i
            stack[#stack + 1] = hi
        end
    end
end

local xs = make_numbers(400000)
quicksort(xs)
local ok = true
for i = 2, #xs do
    if xs[i - 1] > xs[i] then ok = false end
end
print(tostring(ok) .. " " .. xs[1] .. " " .. xs[200001] .. " " .. xs[400000])
