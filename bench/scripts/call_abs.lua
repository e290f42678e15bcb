local function main()
    local i, acc = 0, 0
    while i < 1000000 do
        acc = acc + math.abs(i - 500000)
        i = i + 1
    end
    print(acc)
end

main()
