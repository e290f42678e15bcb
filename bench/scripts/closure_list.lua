local k = 7
local m = 1009
local fs = {
    function(x) return (x * 3 + 1) % m end,
    function(x) return (x + k) % m end,
    function(x) return (x * x + k) % m end,
    function(x) return x + 1 end,
}
local i, acc = 0, 1
while i < 8000000 do
    acc = fs[i % 4 + 1](acc)
    i = i + 1
end
print(acc)
