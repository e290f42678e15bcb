local function first_hit(n, key)
    for i = 0, n - 1 do
        local a = i * 3 + key
        local b = a % 17
        local c = (a + b) % 1000
        local d = c * 2 - b
        if (a * a + d) % 100003 == key * 13 then
            return i
        end
    end
    return -1
end

local total = 0
for key = 0, 239 do
    total = total + first_hit(50000, key)
end
print(total)
