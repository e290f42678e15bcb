def main():
    s = ""
    i = 0
    while i < 100000:
        s += "piece" + str(i)
        i = i + 1
    print(len(s))


main()
