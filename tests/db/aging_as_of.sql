-- The aging reads only the bills that can be open at its end date, and is
-- still exactly the ledger computed the long way at past dates: on generated
-- data, before and after postings that settle a bill now, reopen a settled
-- bill with back-dated rows, or arrive several in one statement, or are
-- dated after the date (a credit settled later, a cancelled charge); and the
-- per-bill balances and the bills' fields and patients' names kept with them
-- stay equal to the ledger, the bills and the patients whatever loaded them.
\set QUIET on
\set ON_ERROR_STOP on
SELECT current_database() AS home \gset
DROP DATABASE IF EXISTS pelmar_asof_check;
CREATE DATABASE pelmar_asof_check;
\c pelmar_asof_check
\o /dev/null
\ir schema.psql
\set scale 0.03
\set months 12
\set history_end 2012-12-31
\ir ../../db/demo/generate.sql
\o
\timing off

-- The aging the long way: every ledger row of every bill up to the date;
-- open bills, and those settled within the period.
CREATE FUNCTION pg_temp.long_aging(s date, d date)
    RETURNS TABLE (bill_id bigint, beginning_balance numeric, billed numeric, paid numeric,
                   adjusted numeric, balance numeric)
    LANGUAGE sql AS $$
    SELECT l.bill_id,
           coalesce(sum(l.amount) FILTER (WHERE l.entry_date < s), 0),
           coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= s AND l.kind = 'BILL'), 0),
           coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= s AND l.kind = 'PAYMENT'), 0),
           coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= s AND l.kind IN ('DISCOUNT', 'ADJUSTMENT')), 0),
           sum(l.amount)
      FROM billing.ar_ledger l
      JOIN billing.bills b ON b.bill_id = l.bill_id
      JOIN billing.accounts a ON a.account_id = b.account_id
      JOIN billing.account_classes cl ON cl.class_code = a.class_code
     WHERE l.entry_date <= d AND cl.account_kind <> 'SUPPLIER'
     GROUP BY l.bill_id
    -- a bill settled within the period stays, at a zero balance
    HAVING sum(l.amount) <> 0 OR bool_or(l.entry_date >= s)
$$;

-- Each bill's balance, last date and fields the long way.
CREATE FUNCTION pg_temp.long_balances()
    RETURNS TABLE (bill_id bigint, balance numeric, last_entry_date date, account_id bigint,
                   patient_id bigint, bill_no text, bill_date date, patient_name text)
    LANGUAGE sql AS $$
    SELECT l.bill_id, sum(l.amount), max(l.entry_date), b.account_id, b.patient_id, b.bill_no, b.bill_date,
           coalesce(p.last_name || ', ' || p.first_name, '')
      FROM billing.ar_ledger l JOIN billing.bills b ON b.bill_id = l.bill_id
      LEFT JOIN patient_data.patients p ON p.patient_id = b.patient_id
     GROUP BY l.bill_id, b.bill_id, p.patient_id
$$;

-- March is nearer the ledger's first row and is summed forward; the later
-- dates are today's balances less the rows after them.
CREATE FUNCTION pg_temp.check_as_of(label text) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    d date;
    n bigint;
    differ bigint;
    settled_since bigint;
BEGIN
    FOREACH d IN ARRAY ARRAY['2012-03-31', '2012-07-31', '2012-10-31', '2012-12-31']::date[] LOOP
        SELECT count(*) INTO n FROM pg_temp.long_aging(date_trunc('month', d)::date, d);
        SELECT count(*) INTO differ FROM (
            (SELECT * FROM pg_temp.long_aging(date_trunc('month', d)::date, d)
             EXCEPT ALL
             SELECT r.bill_id, r.beginning_balance, r.billed, r.paid, r.adjusted, r.balance
               FROM reports.aging_rows(date_trunc('month', d)::date, d, 'A', NULL, NULL, NULL, NULL) r)
            UNION ALL
            (SELECT r.bill_id, r.beginning_balance, r.billed, r.paid, r.adjusted, r.balance
               FROM reports.aging_rows(date_trunc('month', d)::date, d, 'A', NULL, NULL, NULL, NULL) r
             EXCEPT ALL
             SELECT * FROM pg_temp.long_aging(date_trunc('month', d)::date, d))) x;
        -- bills open then and settled since: the ones a read of today's open bills would miss
        SELECT count(*) INTO settled_since
          FROM pg_temp.long_aging(date_trunc('month', d)::date, d) g
          JOIN billing.ar_bill_balances o ON o.bill_id = g.bill_id AND o.balance = 0;
        ASSERT n > 0, format('%s: no open bills as of %s', label, d);
        ASSERT d = '2012-12-31' OR settled_since > 0,
            format('%s: no bill settled after %s to test with', label, d);
        ASSERT differ = 0, format('%s: as of %s the aging differs from the ledger in %s rows of %s',
                                  label, d, differ, n);
        -- receivables and credits together are all accounts at net; an
        -- account settled within the period goes with the receivables
        SELECT count(*) INTO differ FROM (
            (SELECT * FROM reports.aging_rows(date_trunc('month', d)::date, d, 'A', NULL, NULL, NULL, NULL)
             EXCEPT ALL
             (SELECT * FROM reports.aging_rows(date_trunc('month', d)::date, d, 'P', NULL, NULL, NULL, NULL)
              UNION ALL
              SELECT * FROM reports.aging_rows(date_trunc('month', d)::date, d, 'N', NULL, NULL, NULL, NULL)))
            UNION ALL
            ((SELECT * FROM reports.aging_rows(date_trunc('month', d)::date, d, 'P', NULL, NULL, NULL, NULL)
              UNION ALL
              SELECT * FROM reports.aging_rows(date_trunc('month', d)::date, d, 'N', NULL, NULL, NULL, NULL))
             EXCEPT ALL
             SELECT * FROM reports.aging_rows(date_trunc('month', d)::date, d, 'A', NULL, NULL, NULL, NULL))) x;
        ASSERT differ = 0, format('%s: as of %s receivables and credits differ from all at net in %s rows',
                                  label, d, differ);
        -- a run for one account (its number in any letter case) reads that
        -- account's bills only: the runs of every account are all at net
        SELECT count(*) INTO differ FROM (
            (SELECT r.* FROM billing.accounts a,
                    reports.aging_rows(date_trunc('month', d)::date, d, 'A', NULL, lower(a.account_no), NULL, NULL) r
             EXCEPT ALL
             SELECT * FROM reports.aging_rows(date_trunc('month', d)::date, d, 'A', NULL, NULL, NULL, NULL))
            UNION ALL
            (SELECT * FROM reports.aging_rows(date_trunc('month', d)::date, d, 'A', NULL, NULL, NULL, NULL)
             EXCEPT ALL
             SELECT r.* FROM billing.accounts a,
                    reports.aging_rows(date_trunc('month', d)::date, d, 'A', NULL, a.account_no, NULL, NULL) r)) x;
        ASSERT differ = 0, format('%s: as of %s the runs of single accounts differ from all at net in %s rows',
                                  label, d, differ);
    END LOOP;
    SELECT count(*) INTO differ FROM (
        (SELECT bill_id, balance, last_entry_date, account_id, patient_id, bill_no, bill_date, patient_name
           FROM billing.ar_bill_balances
         EXCEPT ALL
         SELECT * FROM pg_temp.long_balances())
        UNION ALL
        (SELECT * FROM pg_temp.long_balances()
         EXCEPT ALL
         SELECT bill_id, balance, last_entry_date, account_id, patient_id, bill_no, bill_date, patient_name
           FROM billing.ar_bill_balances)) x;
    ASSERT differ = 0, format('%s: %s bill balances differ from the ledger', label, differ);
    -- every month-end kept is the ledger up to it, with the bills' fields
    SELECT count(*) INTO differ FROM (
        (SELECT e.month_end, l.bill_id, sum(l.amount)
           FROM billing.ar_month_ends e JOIN billing.ar_ledger l ON l.entry_date <= e.month_end
          GROUP BY e.month_end, l.bill_id HAVING sum(l.amount) <> 0
         EXCEPT ALL
         SELECT m.month_end, m.bill_id, m.balance FROM billing.ar_month_balances m WHERE m.balance <> 0)
        UNION ALL
        (SELECT m.month_end, m.bill_id, m.balance FROM billing.ar_month_balances m WHERE m.balance <> 0
         EXCEPT ALL
         SELECT e.month_end, l.bill_id, sum(l.amount)
           FROM billing.ar_month_ends e JOIN billing.ar_ledger l ON l.entry_date <= e.month_end
          GROUP BY e.month_end, l.bill_id HAVING sum(l.amount) <> 0)) x;
    ASSERT differ = 0, format('%s: %s month-end balances differ from the ledger', label, differ);
    SELECT count(*) INTO differ
      FROM billing.ar_month_balances m JOIN billing.ar_bill_balances o USING (bill_id)
     WHERE (m.account_id, m.bill_no, m.bill_date, m.patient_name)
           IS DISTINCT FROM (o.account_id, o.bill_no, o.bill_date, o.patient_name);
    ASSERT differ = 0, format('%s: %s month-end rows carry another bill''s fields', label, differ);
END
$$;

-- The generator leaves every month-end of the year kept, so the dates
-- checked read a month-end and one month of rows.
DO $$ BEGIN
    ASSERT (SELECT string_agg(to_char(month_end, 'MM-DD'), ' ' ORDER BY month_end) FROM billing.ar_month_ends)
         = '01-31 02-29 03-31 04-30 05-31 06-30 07-31 08-31 09-30 10-31 11-30 12-31',
        (SELECT string_agg(month_end::text, ' ' ORDER BY month_end) FROM billing.ar_month_ends);
    PERFORM pg_temp.check_as_of('as generated');
END $$;

-- Settle today a bill that was open at the end of July; reopen, with rows
-- dated in May and November in one statement, a bill settled before June.
DO $$
DECLARE
    open_then bigint;
    settled bigint;
    adj text := (SELECT min(adj_type) FROM billing.adjustment_types);
BEGIN
    SELECT g.bill_id INTO open_then
      FROM pg_temp.long_aging('2012-07-01', '2012-07-31') g
      JOIN billing.ar_bill_balances o ON o.bill_id = g.bill_id AND o.balance <> 0
     ORDER BY g.bill_id LIMIT 1;
    SELECT o.bill_id INTO settled FROM billing.ar_bill_balances o
     WHERE o.balance = 0 AND o.last_entry_date < '2012-06-01' ORDER BY o.bill_id LIMIT 1;
    ASSERT open_then IS NOT NULL AND settled IS NOT NULL, 'no bills to post to';
    INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, hospital_amount)
    SELECT '2012-12-31', now(), open_then, 'ADJUSTMENT', adj, -balance
      FROM billing.ar_bill_balances WHERE bill_id = open_then;
    INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, hospital_amount)
    VALUES ('2012-05-15', now(), settled, 'ADJUSTMENT', adj, 12.34),
           ('2012-11-20', now(), settled, 'ADJUSTMENT', adj, -12.34);
    ASSERT (SELECT balance FROM billing.ar_bill_balances WHERE bill_id = open_then) = 0;
    ASSERT EXISTS (SELECT 1 FROM reports.aging_rows('2012-07-01', '2012-07-31', 'A', NULL, NULL, NULL, NULL)
                    WHERE bill_id = settled AND balance = 12.34), 'the reopened bill is not aged in July';
END
$$;
DO $$ BEGIN PERFORM pg_temp.check_as_of('after postings'); END $$;

-- Rows dated after every date checked: a bill overpaid in August, in credit
-- at the later dates and settled in January; a bill whose charge is
-- cancelled in January.  Today's balances are not the balances then.
DO $$
DECLARE
    credit bigint;
    cancelled record;
    adj text := (SELECT min(adj_type) FROM billing.adjustment_types);
BEGIN
    SELECT o.bill_id INTO credit FROM billing.ar_bill_balances o
     WHERE o.balance > 0 AND o.last_entry_date <= '2012-07-31' ORDER BY o.bill_id LIMIT 1;
    SELECT l.entry_id, l.bill_id, l.hospital_amount, l.professional_amount INTO cancelled
      FROM billing.ar_bill_balances o JOIN billing.ar_ledger l ON l.bill_id = o.bill_id AND l.kind = 'BILL'
     WHERE o.balance > 0 AND o.last_entry_date <= '2012-07-31' AND o.bill_id <> credit
     ORDER BY o.bill_id, l.entry_id LIMIT 1;
    ASSERT credit IS NOT NULL AND cancelled.entry_id IS NOT NULL, 'no bills to post to';
    INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, hospital_amount)
    SELECT '2012-08-15', now(), credit, 'ADJUSTMENT', adj, -balance - 50
      FROM billing.ar_bill_balances WHERE bill_id = credit;
    INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, hospital_amount)
    VALUES ('2013-01-10', now(), credit, 'ADJUSTMENT', adj, 50);
    INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, hospital_amount,
                                   professional_amount, reverses_entry_id)
    VALUES ('2013-01-05', now(), cancelled.bill_id, 'BILL', -cancelled.hospital_amount,
            -cancelled.professional_amount, cancelled.entry_id);
    ASSERT (SELECT balance FROM billing.ar_bill_balances WHERE bill_id = credit) = 0;
    ASSERT (SELECT balance FROM reports.aging_rows('2012-10-01', '2012-10-31', 'A', NULL, NULL, NULL, NULL)
             WHERE bill_id = credit) = -50, 'the bill in credit is not aged in October';
    ASSERT (SELECT balance FROM reports.aging_rows('2012-12-01', '2012-12-31', 'N', NULL, NULL, NULL, NULL)
             WHERE bill_id = credit) = -50, 'the bill in credit is not aged with the credits in December';
    ASSERT EXISTS (SELECT 1 FROM reports.aging_rows('2012-12-01', '2012-12-31', 'A', NULL, NULL, NULL, NULL)
                    WHERE bill_id = cancelled.bill_id AND balance > 0),
        'the bill cancelled in January is not aged in December';
    -- a bill moved to another account is aged under it
    UPDATE billing.bills SET account_id = (SELECT max(account_id) FROM billing.accounts a
                                             JOIN billing.account_classes c USING (class_code)
                                            WHERE c.account_kind <> 'SUPPLIER')
     WHERE bill_id = cancelled.bill_id;
    ASSERT (SELECT account_id FROM reports.aging_rows('2012-12-01', '2012-12-31', 'A', NULL, NULL, NULL, NULL)
             WHERE bill_id = cancelled.bill_id)
         = (SELECT account_id FROM billing.bills WHERE bill_id = cancelled.bill_id),
        'the bill moved to another account is aged under the old one';
    -- and its patient, renamed, under the new name
    UPDATE patient_data.patients SET last_name = 'RENAMED', first_name = 'ÁNH'
     WHERE patient_id = (SELECT patient_id FROM billing.bills WHERE bill_id = cancelled.bill_id);
    ASSERT (SELECT patient_name FROM reports.aging_rows('2012-12-01', '2012-12-31', 'A', NULL, NULL, NULL, NULL)
             WHERE bill_id = cancelled.bill_id) = 'RENAMED, ÁNH', 'the renamed patient is aged under the old name';
END
$$;
DO $$ BEGIN PERFORM pg_temp.check_as_of('after rows dated later'); END $$;

-- The ledger has grown into January: its month-end is added from December's
-- and January's rows, and later postings dated back keep it exact.
DO $$
DECLARE
    adj text := (SELECT min(adj_type) FROM billing.adjustment_types);
BEGIN
    PERFORM billing.ar_month_balances_extend();
    ASSERT (SELECT max(month_end) FROM billing.ar_month_ends) = '2013-01-31',
        (SELECT max(month_end)::text FROM billing.ar_month_ends);
    INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, hospital_amount)
    SELECT '2012-11-30', now(), o.bill_id, 'ADJUSTMENT', adj, 7.25
      FROM billing.ar_bill_balances o WHERE o.balance <> 0 ORDER BY o.bill_id LIMIT 3;
    ASSERT EXISTS (SELECT 1 FROM reports.aging_rows('2013-02-01', '2013-02-28', 'A', NULL, NULL, NULL, NULL)
                    WHERE beginning_balance <> 0), 'nothing open at the start of February';
    PERFORM pg_temp.check_as_of('after the ledger grew a month');
END
$$;

\c :home
DROP DATABASE pelmar_asof_check;
