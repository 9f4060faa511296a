-- One aging of all accounts at net, as a report user runs it (a pgbench script).
SELECT reports.sp_billing_repagingrecompute('01/01/' || extract(year FROM current_date),
                                            to_char(current_date, 'MM/DD/YYYY'), 'A');
