def main():
    lines = []
    for i in range(200000):
        lines.append("item" + str(i) + "," + str(i % 97) + "," + str(i * 3 % 1000))
    text = "\n".join(lines)
    rows = text.split("\n")
    total = 0
    for row in rows:
        fields = row.split(",")
        total += int(fields[1]) + int(fields[2])
    print(len(rows), len(text), total)


main()
