local step = 3
local f = function(x) return (x + step) % 997 end
local i, acc = 0, 0
while i < 12000000 do
    acc = f(acc)
    i = i + 1
end
print(acc)
