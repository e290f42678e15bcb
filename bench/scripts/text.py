def main():
    parts = []
    i = 0
    while i < 150000:
        parts.append("piece" + str(i))
        i = i + 1
    s = "".join(parts)
    print(len(s))


main()
