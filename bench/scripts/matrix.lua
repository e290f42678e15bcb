local function make_matrix(n, seed)
    local m = {}
    for i = 0, n - 1 do
        local row = {}
        for j = 0, n - 1 do
            row[j + 1] = (i * i * 7 + i * j + j * 13 + seed) % 10
        end
        m[i + 1] = row
    end
    return m
end

local function mat_mul(a, b, n)
    local c = {}
    for i = 1, n do
        local row = {}
        for j = 1, n do
            local s = 0
            for k = 1, n do
                s = s + a[i][k] * b[k][j]
            end
            row[j] = s % 997
        end
        c[i] = row
    end
    return c
end

local n = 100
local a = make_matrix(n, 1)
local b = make_matrix(n, 2)
for _ = 1, 16 do
    a = mat_mul(a, b, n)
end
local total = 0
for i = 1, n do
    for j = 1, n do
        total = total + a[i][j]
    end
end
print(total)
