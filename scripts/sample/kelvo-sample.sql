-- The sample database the program opens when it starts without arguments: one table of a small
-- shop's stock, so that a new user sees a grid linked to a data source at once (one table, so no
-- table has to be chosen). The build turns this script into Sample.db beside the program.
CREATE TABLE products (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    price REAL NOT NULL,
    in_stock INTEGER NOT NULL
);
INSERT INTO products (id, name, price, in_stock) VALUES
    (1, 'Tea, green', 4.5, 120),
    (2, 'Tea, black', 3.9, 80),
    (3, 'Coffee beans', 9.75, 45),
    (4, 'Honey', 6.2, 30),
    (5, 'Oat biscuits', 2.85, 200);
