local i, acc = 0, 0
while i < 6000000 do
    acc = math.fmod(acc + i * 3 - 7, 1000003)
    i = i + 1
end
print(string.format("%d", acc))
