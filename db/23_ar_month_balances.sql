-- Each open bill's balance at every month-end, so that an aging as of any
-- date reads one month-end and the ledger rows after it: never more than a
-- month before its start, whatever the years of history.  A month-end is
-- added once its month is over (by the first aging run that finds it
-- missing); a ledger row dated on or before a kept month-end is added to
-- that month-end and every later one by the ledger's insert trigger, so each
-- stays exactly the sum of the ledger rows up to it.

SET client_min_messages = warning;

\if :structure
-- Derived data, built from the ledger when the tables are made (the
-- set-up's billing.rebuild_derived_data()).
-- The month-ends kept: every month-end from the ledger's first month on.
CREATE TABLE IF NOT EXISTS billing.ar_month_ends (month_end date PRIMARY KEY);
-- Bills whose balance as of the month-end is not zero (a later row dated
-- back may leave a zero, which readers skip), with the bill's fields as
-- the aging prints them (kept by the bills' and the patients' update
-- triggers), so that a bill untouched since is one row read.
CREATE TABLE IF NOT EXISTS billing.ar_month_balances (
    month_end   date NOT NULL,
    bill_id     bigint NOT NULL,
    balance     numeric(14,2) NOT NULL,
    account_id  bigint NOT NULL,
    bill_no     text NOT NULL,
    bill_date   date NOT NULL,
    patient_name text NOT NULL,
    PRIMARY KEY (month_end, bill_id)
);
-- One row, the last month-end kept.  A posting locks it for share while it
-- adds its rows to the month-ends; adding a month-end locks it for update,
-- so no posting can miss a month-end added beside it.
CREATE TABLE IF NOT EXISTS billing.ar_month_state (
    one_row         boolean PRIMARY KEY DEFAULT true CHECK (one_row),
    last_month_end  date
);
INSERT INTO billing.ar_month_state DEFAULT VALUES ON CONFLICT DO NOTHING;
\endif

-- The last day of the date's month.
CREATE OR REPLACE FUNCTION billing.month_end(p_date date)
    RETURNS date
    LANGUAGE sql IMMUTABLE
AS $$ SELECT (date_trunc('month', p_date) + interval '1 month - 1 day')::date $$;

CREATE OR REPLACE FUNCTION billing.ar_month_balances_add() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
DECLARE
    last_kept date;
BEGIN
    SELECT s.last_month_end INTO last_kept FROM billing.ar_month_state s FOR SHARE;
    IF last_kept IS NULL OR NOT EXISTS (SELECT 1 FROM new_rows r WHERE r.entry_date <= last_kept) THEN
        RETURN NULL;   -- today's postings: after every month-end kept
    END IF;
    -- the bill's fields from its balance row, which the ledger's trigger
    -- ar_ledger_bill_balances (named before this one, so fired first) keeps
    INSERT INTO billing.ar_month_balances AS o (month_end, bill_id, balance, account_id, bill_no, bill_date,
                                                patient_name)
    SELECT n.month_end, n.bill_id, n.amount, b.account_id, b.bill_no, b.bill_date, b.patient_name
      FROM (SELECT e.month_end, r.bill_id, sum(r.amount) AS amount
              FROM new_rows r
              JOIN billing.ar_month_ends e ON e.month_end >= r.entry_date
             WHERE r.entry_date <= last_kept
             GROUP BY e.month_end, r.bill_id) n
      JOIN billing.ar_bill_balances b ON b.bill_id = n.bill_id
     ORDER BY n.month_end, n.bill_id   -- one lock order for concurrent postings
    ON CONFLICT (month_end, bill_id) DO UPDATE SET balance = o.balance + excluded.balance;
    RETURN NULL;
END
$$;
-- A bill's fields follow the bill and its patient's name, as in its balance
-- row (whose triggers are named before these, so fired first).
CREATE OR REPLACE FUNCTION billing.ar_month_balances_follow(p_bills bigint[]) RETURNS void
    LANGUAGE sql
    SET search_path = pg_catalog, billing
AS $$
    UPDATE billing.ar_month_balances m
       SET account_id = o.account_id, bill_no = o.bill_no, bill_date = o.bill_date, patient_name = o.patient_name
      FROM billing.ar_bill_balances o, billing.ar_month_ends e
     WHERE o.bill_id = ANY (p_bills) AND m.month_end = e.month_end AND m.bill_id = o.bill_id
       AND (m.account_id, m.bill_no, m.bill_date, m.patient_name)
           IS DISTINCT FROM (o.account_id, o.bill_no, o.bill_date, o.patient_name)
$$;
CREATE OR REPLACE FUNCTION billing.ar_month_balances_bill() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    PERFORM billing.ar_month_balances_follow(ARRAY(SELECT n.bill_id FROM new_rows n));
    RETURN NULL;
END
$$;
CREATE OR REPLACE FUNCTION billing.ar_month_balances_patient() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    PERFORM billing.ar_month_balances_follow(ARRAY(SELECT b.bill_id FROM new_rows n
                                                     JOIN billing.ar_bill_balances b ON b.patient_id = n.patient_id));
    RETURN NULL;
END
$$;
CREATE OR REPLACE FUNCTION billing.ar_month_balances_clear() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    DELETE FROM billing.ar_month_balances;
    DELETE FROM billing.ar_month_ends;
    UPDATE billing.ar_month_state SET last_month_end = NULL;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION billing.ar_month_balances_add() FROM PUBLIC;
REVOKE ALL ON FUNCTION billing.ar_month_balances_clear() FROM PUBLIC;
REVOKE ALL ON FUNCTION billing.ar_month_balances_follow(bigint[]) FROM PUBLIC;
REVOKE ALL ON FUNCTION billing.ar_month_balances_bill() FROM PUBLIC;
REVOKE ALL ON FUNCTION billing.ar_month_balances_patient() FROM PUBLIC;

\if :structure
DROP TRIGGER IF EXISTS ar_ledger_month_balances ON billing.ar_ledger;
CREATE TRIGGER ar_ledger_month_balances AFTER INSERT ON billing.ar_ledger
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_month_balances_add();
DROP TRIGGER IF EXISTS ar_ledger_month_balances_truncate ON billing.ar_ledger;
CREATE TRIGGER ar_ledger_month_balances_truncate AFTER TRUNCATE ON billing.ar_ledger
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_month_balances_clear();
DROP TRIGGER IF EXISTS bills_month_balances ON billing.bills;
CREATE TRIGGER bills_month_balances AFTER UPDATE ON billing.bills
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_month_balances_bill();
DROP TRIGGER IF EXISTS patients_month_balances ON patient_data.patients;
CREATE TRIGGER patients_month_balances AFTER UPDATE ON patient_data.patients
    REFERENCING NEW TABLE AS new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION billing.ar_month_balances_patient();
-- Bulk loads run with replication triggers off; these must fire all the same.
ALTER TABLE billing.ar_ledger ENABLE ALWAYS TRIGGER ar_ledger_month_balances;
ALTER TABLE billing.ar_ledger ENABLE ALWAYS TRIGGER ar_ledger_month_balances_truncate;
ALTER TABLE billing.bills ENABLE ALWAYS TRIGGER bills_month_balances;
ALTER TABLE patient_data.patients ENABLE ALWAYS TRIGGER patients_month_balances;
\endif

-- Adds the month-ends not kept yet, up to the last month that is over and
-- has ledger rows, each from the one before and its month's rows.  Only in
-- a transaction that reads what is committed now: under an older snapshot a
-- posting committed since would be missed, and its trigger did not add it
-- to a month-end that did not exist yet.
CREATE OR REPLACE FUNCTION billing.ar_month_balances_extend()
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, billing
AS $$
DECLARE
    target date;
    prev date;
    m date;
BEGIN
    IF current_setting('transaction_isolation') <> 'read committed' THEN
        RETURN;
    END IF;
    target := least(billing.month_end((current_date - interval '1 month')::date),
                    billing.month_end((SELECT max(l.entry_date) FROM billing.ar_ledger l)));
    IF target IS NULL OR target <= coalesce((SELECT s.last_month_end FROM billing.ar_month_state s), '-infinity') THEN
        RETURN;
    END IF;
    -- Not while a posting holds the row for share (it may not have
    -- committed): the statements after it see every posting's rows, and
    -- later postings see the new month-ends.  Never waits: the aging is
    -- exact without the month-end, only slower.
    SELECT s.last_month_end INTO prev FROM billing.ar_month_state s FOR UPDATE SKIP LOCKED;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    m := coalesce(billing.month_end(prev + 1),
                  billing.month_end((SELECT min(l.entry_date) FROM billing.ar_ledger l)));
    WHILE m <= target LOOP
        INSERT INTO billing.ar_month_balances (month_end, bill_id, balance, account_id, bill_no, bill_date,
                                               patient_name)
        SELECT m, n.bill_id, n.balance, o.account_id, o.bill_no, o.bill_date, o.patient_name
          FROM (SELECT x.bill_id, sum(x.amount) AS balance
                  FROM (SELECT b.bill_id, b.balance AS amount
                          FROM billing.ar_month_balances b
                         WHERE b.month_end = prev AND b.balance <> 0
                        UNION ALL
                        SELECT l.bill_id, l.amount
                          FROM billing.ar_ledger l
                         WHERE l.entry_date > coalesce(prev, '-infinity') AND l.entry_date <= m) x
                 GROUP BY x.bill_id
                HAVING sum(x.amount) <> 0) n
          JOIN billing.ar_bill_balances o ON o.bill_id = n.bill_id
         ORDER BY n.bill_id;
        INSERT INTO billing.ar_month_ends (month_end) VALUES (m);
        prev := m;
        m := billing.month_end(m + 1);
    END LOOP;
    UPDATE billing.ar_month_state SET last_month_end = prev;
END
$$;
REVOKE ALL ON FUNCTION billing.ar_month_balances_extend() FROM PUBLIC;

-- Each bill's movement in a period as the aging needs it: its balance at
-- the last month-end before the start, plus the ledger rows after that
-- month-end up to the end date.  A bill settled within the period stays, at
-- a zero balance, so the period's movement rolls the opening balance
-- forward.  The month-end is an argument (the last kept before the start, or
-- -infinity for none), so that the statement is planned for what it reads.
-- Plain SQL, so that the planner reads it into the aging's statement.
-- Each bill's ledger rows after the month-end up to the end date, summed.
CREATE OR REPLACE FUNCTION billing.ar_bill_rows_since(p_start date, p_end date, p_month_end date,
                                                      p_accounts bigint[])
    RETURNS TABLE (bill_id bigint, before_start numeric, billed numeric, paid numeric, adjusted numeric,
                   total numeric, moved boolean)
    LANGUAGE sql STABLE
AS $$
    SELECT l.bill_id,
           coalesce(sum(l.amount) FILTER (WHERE l.entry_date < p_start), 0),
           coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= p_start AND l.kind = 'BILL'), 0),
           coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= p_start AND l.kind = 'PAYMENT'), 0),
           coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= p_start
                                            AND l.kind IN ('DISCOUNT', 'ADJUSTMENT')), 0),
           sum(l.amount),
           bool_or(l.entry_date >= p_start)
      FROM billing.ar_ledger l
     WHERE l.entry_date > p_month_end AND l.entry_date <= p_end
       AND (p_accounts IS NULL
            OR l.bill_id IN (SELECT b.bill_id FROM billing.bills b WHERE b.account_id = ANY (p_accounts)))
     GROUP BY l.bill_id
$$;
REVOKE ALL ON FUNCTION billing.ar_bill_rows_since(date, date, date, bigint[]) FROM PUBLIC;
-- p_accounts, when given, keeps the bills of those accounts only: a run for
-- one account reads its own bills, not the whole month's movement.  The
-- caller passes it as a value known when the statement is planned, so that
-- without it the condition falls away.
CREATE OR REPLACE FUNCTION billing.ar_bill_movement(p_start date, p_end date, p_month_end date,
                                                    p_accounts bigint[])
    RETURNS TABLE (bill_id bigint, account_id bigint, patient_name text, bill_no text, bill_date date,
                   beginning_balance numeric, billed numeric, paid numeric, adjusted numeric,
                   balance numeric)
    LANGUAGE sql STABLE
AS $$
    SELECT coalesce(s.bill_id, l.bill_id), coalesce(s.account_id, o.account_id),
           coalesce(s.patient_name, o.patient_name), coalesce(s.bill_no, o.bill_no),
           coalesce(s.bill_date, o.bill_date), coalesce(s.balance, 0) + coalesce(l.before_start, 0),
           coalesce(l.billed, 0), coalesce(l.paid, 0), coalesce(l.adjusted, 0),
           coalesce(s.balance, 0) + coalesce(l.total, 0)
      -- the bills open at the month-end, and those that moved since
      FROM (SELECT b.* FROM billing.ar_month_balances b
             WHERE b.month_end = p_month_end AND b.balance <> 0
               AND (p_accounts IS NULL OR b.account_id = ANY (p_accounts))) s
      FULL JOIN billing.ar_bill_rows_since(p_start, p_end, p_month_end, p_accounts) l ON l.bill_id = s.bill_id
      -- the fields of a bill not open then, looked up bill by bill (OFFSET 0
      -- keeps it a lookup): a month's new bills are few beside all the bills
      LEFT JOIN LATERAL (SELECT b.account_id, b.patient_name, b.bill_no, b.bill_date
                           FROM billing.ar_bill_balances b
                          WHERE s.bill_id IS NULL AND b.bill_id = l.bill_id OFFSET 0) o ON true
     WHERE l.moved OR coalesce(s.balance, 0) + coalesce(l.total, 0) <> 0
$$;
REVOKE ALL ON FUNCTION billing.ar_bill_movement(date, date, date, bigint[]) FROM PUBLIC;

-- The month-end an aging from the start date reads from.
CREATE OR REPLACE FUNCTION billing.ar_month_before(p_start date)
    RETURNS date
    LANGUAGE sql STABLE
AS $$
    SELECT coalesce((SELECT max(e.month_end) FROM billing.ar_month_ends e WHERE e.month_end < p_start),
                    '-infinity')
$$;
REVOKE ALL ON FUNCTION billing.ar_month_before(date) FROM PUBLIC;

-- Everything the module derives from the hospital's rows, made afresh: the
-- per-bill balances, the month-ends (every month-end that is over), and the
-- year-end parts (computed again by the next run).  The set-up calls it
-- when it makes the tables (a new database, or one from before upgrade
-- steps), after a reporting server's first copy, and in a step that changes
-- what they hold.  No ledger row, bill or patient may change between the
-- reading and the triggers that keep the data from then on: those tables are
-- held against writers until the set-up's transaction ends.
CREATE OR REPLACE FUNCTION billing.rebuild_derived_data() RETURNS void
    LANGUAGE plpgsql
    SET search_path = pg_catalog, billing
AS $$
BEGIN
    LOCK TABLE billing.ar_ledger, billing.bills, patient_data.patients, billing.charges
        IN SHARE ROW EXCLUSIVE MODE;
    PERFORM billing.ar_bill_balances_rebuild();
    TRUNCATE billing.ar_month_balances, billing.ar_month_ends;
    UPDATE billing.ar_month_state SET last_month_end = NULL;
    PERFORM billing.ar_month_balances_extend();
    ANALYZE billing.ar_month_balances;
    PERFORM reports.yearend_parts_forget();
END
$$;
REVOKE ALL ON FUNCTION billing.rebuild_derived_data() FROM PUBLIC;
