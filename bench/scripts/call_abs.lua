local function main()
    local i, acc = 0, 0
    while i < 25000000 do
        acc = acc + math.abs(i - 2500000)
        i = i + 1
    end
    print(acc)
end

main()
